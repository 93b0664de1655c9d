// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunCommand.h"

#include "BatchRun.h"
#include "CliFrontEnd.h"

#include "batch/BatchDriver.h"
#include "batch/ParallelBatch.h"
#include "batch/QtMainThread.h"
#include "engine/AVConverter.h"
#include "jobs/JobList.h"
#include "jobs/JobListFile.h"
#include "settings/AppSettings.h"
#include "subtitles/SubtitleRenderer.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

// The line of a saved job that could not be restored, with its state set to failed and the reason.
std::string FailedLine(const TSavedJob& saved, const std::string& reason)
{
    // Only state and reason are overwritten; every other field of the saved line is kept as read.
    nlohmann::json line = nlohmann::json::parse(saved.Line);
    line["state"] = JobStateName(TJobState::Failed);
    line["reason"] = reason;
    // A single compact line. With the replace handler, invalid UTF-8 becomes U+FFFD instead of
    // throwing.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The --json result line of a job.
void PrintResult(const TOneFile& job, TJobState state, const std::string& reason, double seconds)
{
    const nlohmann::json line = {{"source", job.FileName},
                                 {"output", job.Opcje.OutputFile},
                                 {"state", JobStateName(state)},
                                 {"reason", reason},
                                 {"seconds", seconds}};
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace

// In order: --jobs is validated, the list is read (exit 2 on either failure), then --count or
// --job is handled, the jobs are restored and run, and every saved line is turned into a state
// line and, with --json, a result.
int RunJobList(const TRunRequest& r)
{
    const std::optional<TJobsAtOnce> atOnce = JobsOption(r.Jobs);
    if (!atOnce)
        return 2;
    TCliBatchSetup setup;
    TAVProfileList& catalogue = setup.Catalogue;
    TAppSettings& settings = setup.Settings;

    TCliFrontEnd front(isatty(STDERR_FILENO) != 0);
    front.Overwrite = r.Overwrite;
    front.PrintOutputs = !r.Json;
    TJobList list(front, catalogue);
    // The list is built with the front end and then handed back to it, so each one refers to the
    // other.
    front.SetJobList(&list);
    list.Default = settings.Default;

    std::vector<TSavedJob> saved;
    try {
        saved = ReadJobListFile(r.List);
    } catch (const TJobListFileError& e) {
        std::cerr << "error: " << JobListErrorText(e, list.Messages, r.List) << " (" << e.what() << ")\n";
        return 2;
    }
    const long checkedJobs = std::count_if(saved.begin(), saved.end(), [](const TSavedJob& s) { return s.Checked; });
    if (r.Count) {
        std::cout << checkedJobs << "\n";
        return 0;
    }
    if (r.Job) {
        // The K-th checked job alone: the others are left out of this run (and out of --save-states).
        if (*r.Job < 1 || *r.Job > checkedJobs) {
            std::cerr << "error: --job " << *r.Job << ": the list has " << checkedJobs << " checked jobs\n";
            return 2;
        }
        long k = 0;
        std::vector<TSavedJob> one;
        // k counts only checked lines. With checked, unchecked, checked, --job 2 picks the third
        // line. Afterwards saved holds that one job, so --save-states writes just it.
        for (TSavedJob& s : saved)
            if (s.Checked && ++k == *r.Job)
                one.push_back(std::move(s));
        saved = std::move(one);
    }
    std::vector<int> rows;
    // rows gets one entry per saved line, negative for a line that could not be restored. problems
    // lists their reasons in the same order, and the loop below consumes them one by one in that
    // order.
    const std::vector<std::string> problems = RestoreJobs(list, saved, &rows);
    for (const std::string& problem : problems)
        std::cerr << "error: " << problem << "\n";
    // Taken before the batch, so which rows count toward the exit status and --json follows the
    // list as restored.
    std::vector<bool> wasChecked;
    for (int row = 0; row < list.Count(); ++row)
        wasChecked.push_back(list.Row(row).Checked);

    int signal = 0;
    // Later outcomes for the same row replace earlier ones.
    std::map<int, TBatchDriver::TOutcome> outcomes;  // the last outcome of each row
    if (list.CheckedCount() > 0) {
        TSubtitleRenderer renderer;
        renderer.Settings = settings.Subtitles;
        renderer.NapisyCzasChange();
        front.BeginBatch(*atOnce);
        if (RunsJobsAtOnce(list, *atOnce)) {
            TParallelBatch batch(list, catalogue, front, settings, renderer, *atOnce, QtMainThreadInvoker());
            signal = RunBatch(batch, front);
            for (const TBatchDriver::TOutcome& outcome : batch.Outcomes())
                outcomes[outcome.Row] = outcome;
        } else {
            TAVConverter engine;
            TBatchDriver driver(list, engine, front, settings, renderer, QtMainThreadInvoker());
            signal = RunBatch(driver, engine, front);
            for (const TBatchDriver::TOutcome& outcome : driver.Outcomes())
                outcomes[outcome.Row] = outcome;
        }
    }

    bool allDone = true;
    std::string states;
    size_t problem = 0;
    // The loop walks the saved lines, not the list, so the state file keeps the original order,
    // including lines that could not be restored.
    for (size_t i = 0; i < saved.size(); ++i) {
        const int row = rows[i];
        if (row < 0) {
            // Left out: it counts as failed when it was meant to run.
            const std::string& reason = problems.at(problem++);
            states += FailedLine(saved[i], reason) + "\n";
            if (saved[i].Checked) {
                allDone = false;
                if (r.Json)
                    PrintResult(saved[i].Job, TJobState::Failed, reason, 0);
            }
            continue;
        }
        const TOneFile& job = list.GetOneFile(row);
        states += JobListLine(job, list.Row(row).Checked) + "\n";
        // An unchecked row is still written to the state file but affects neither the exit status
        // nor --json.
        if (!wasChecked[size_t(row)])
            continue;
        allDone = allDone && job.State == TJobState::Done;
        if (!r.Json)
            continue;
        auto outcome = outcomes.find(row);
        std::string reason = job.Reason;
        // An output skipped because it exists gets this reason in place of the job's own.
        if (outcome != outcomes.end() && outcome->second.Skipped)
            reason = job.Opcje.OutputFile + " already exists (--overwrite replaces it)";
        PrintResult(job, job.State, reason, outcome != outcomes.end() ? outcome->second.Seconds : 0.0);
    }
    std::cout << std::flush;
    // A failed write returns 1 even after a stop signal, so it takes precedence over 128 + signal.
    if (!r.SaveStates.empty()) {
        try {
            WriteJobListFile(r.SaveStates, states);
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
            return 1;
        }
    }
    // For example, Ctrl+C (SIGINT, 2) gives 130.
    if (signal)
        return 128 + signal;
    return allDone ? 0 : 1;
}
