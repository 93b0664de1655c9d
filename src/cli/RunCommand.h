// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli run LIST: converts each checked job of a saved job list with its own target and edits, as
// the desktop program's batch does, going on after a failed job. The list file itself is never written;
// --save-states writes the list with each job's new state to another file. --json prints one result line
// per checked job (source, output, state, reason, seconds). Exit status 0 when every checked job is done;
// 2 for a list that cannot be read (damaged, another version); 128 + the signal after a stop signal;
// else 1 (a job failed, was skipped because its output exists, or could not be restored).
// --jobs converts several jobs at once. --job K converts the K-th checked job (from 1, in the order of the
// list) alone, so that machines of a farm can each take one line of the same list; its exit status and
// --json line are that job's (2 when the list has no K-th checked job). --count prints the number of
// checked jobs, the K that --job takes, and converts nothing.
#pragma once

#include <optional>
#include <string>

struct TRunRequest {
    std::string List;
    bool Overwrite = false;  // an existing output file may be replaced
    std::string SaveStates;  // where the list with the new states goes; empty: nowhere
    bool Json = false;
    std::string Jobs = "1";  // "auto" or a number from 1
    std::optional<int> Job;  // the K-th checked job alone (from 1); none: every checked job
    bool Count = false;
};

int RunJobList(const TRunRequest& request);
