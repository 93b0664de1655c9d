// SPDX-License-Identifier: GPL-3.0-or-later
// Running a batch to its end on the command line: SIGINT, SIGTERM and SIGHUP stop the running job (its
// file stays valid) and end the batch.
#pragma once

#include "jobs/OutputChoice.h"
#include "profiles/AVProfile.h"
#include "settings/AppSettings.h"

#include "batch/ListTimeLeft.h"

#include <optional>

class TAVConverter;
class TBatchDriver;
class TCliFrontEnd;
class TJobList;
class TParallelBatch;
class TSubtitleRenderer;

// Starts the batch and waits until it ends. Returns the stop signal that came, or 0.
int RunBatch(TBatchDriver& driver, TAVConverter& engine, TCliFrontEnd& front);
// The same with several jobs at once: a stop signal stops every running job.
int RunBatch(TParallelBatch& batch, TCliFrontEnd& front);

// --jobs: "auto" or a number from 1; the message of a wrong value goes to standard error.
std::optional<TJobsAtOnce> JobsOption(const std::string& text);
// Whether a batch of the list runs jobs at once: more than one allowed and the action converts each job.
bool RunsJobsAtOnce(const TJobList& list, TJobsAtOnce atOnce);

// What every command-line batch starts from: the catalogue, its menus and the user's settings (shared
// with the desktop program). Each failure is written as it happens and the batch goes on, whatever the
// desktop program's "Always go on" says.
// Adds the user's own targets to the catalogue; a damaged file of them is named on standard error and
// only the built-in targets stay offered.
void LoadOwnTargetsOrWarn(TAVProfileList& catalogue);

struct TCliBatchSetup {
    TCliBatchSetup();
    TAVProfileList Catalogue;  // the offered targets and the user's own (when their file can be read)
    TConvertMenus Menus;
    TAppSettings Settings;
};
