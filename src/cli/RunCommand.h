// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli run LIST: converts each checked job of a saved job list with its own target and edits, as
// the desktop program's batch does, going on after a failed job. The list file itself is never written;
// --save-states writes the list with each job's new state to another file. --json prints one result line
// per checked job (source, output, state, reason, seconds). Exit status 0 when every checked job is done;
// 2 for a list that cannot be read (damaged, another version); 128 + the signal after a stop signal;
// else 1 (a job failed, was skipped because its output exists, or could not be restored).
#pragma once

#include <string>

struct TRunRequest {
    std::string List;
    bool Overwrite = false;  // an existing output file may be replaced
    std::string SaveStates;  // where the list with the new states goes; empty: nowhere
    bool Json = false;
};

int RunJobList(const TRunRequest& request);
