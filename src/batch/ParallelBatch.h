// SPDX-License-Identifier: GPL-3.0-or-later
// Several jobs of the list at once. Each running job has a lane of its own: a one-job list holding a copy
// of the job, its own engine, subtitle renderer and batch driver, so that it converts exactly as it would
// alone (its own progress, overlay, preview pictures and state). The lanes report to the list through a
// front end of their own; what they report lands on the job's row of the list, and what they would ask
// the user is asked once, here.
//
// Jobs start in the order of the list, as many at once as TJobsAtOnce allows for their class; a job whose
// class may not start yet waits, and so do the jobs after it. Under Auto a job with picture runs alone
// and sound-only jobs run together; jobs from a DVD or an audio CD always run alone (one drive reads one
// place at a time). Joins and additions of audio are one run: they are not run here.
//
// Everything here runs on the main thread, as the batch driver does.
#pragma once

#include "batch/BatchDriver.h"
#include "batch/BatchFrontEnd.h"
#include "batch/ListTimeLeft.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TAVConverter;
class TAVProfileList;
class TJobList;
class TSubtitleRenderer;
struct TAppSettings;
struct TOneFile;

class TParallelBatch {
public:
    TParallelBatch(TJobList& list, const TAVProfileList& catalogue, IBatchFrontEnd& frontEnd, TAppSettings& settings,
                   const TSubtitleRenderer& renderer, TJobsAtOnce atOnce, TAVMainThreadInvoker invoker = {});
    ~TParallelBatch();
    TParallelBatch(const TParallelBatch&) = delete;
    TParallelBatch& operator=(const TParallelBatch&) = delete;

    // Gives each lane's engine the start-up values the front end gives its own engine (called once per
    // lane, before its driver takes the engine's options as the jobs' starting point).
    std::function<void(TAVConverter&)> PrepareEngine;
    // Called when the batch is over: every job of it ended, or the batch was stopped and its running
    // jobs have ended.
    std::function<void()> OnBatchEnded;

    // Starts the checked jobs of the list.
    void Start();
    // Stops the job of row when it converts; the other jobs go on. False when it does not convert.
    bool StopJob(int row);
    // Stops every running job; no other job starts. False when none converts.
    bool StopAll();
    bool Running() const { return FRunning; }
    // The list's texts changed (another language): the running jobs take them, and the time left each
    // has estimated keeps its figure under the new caption.
    void MessagesChanged();
    // The jobs converting now.
    int RunningCount() const;

    // The batch's jobs as they ended (their rows in the list at the end).
    const std::vector<TBatchDriver::TOutcome>& Outcomes() const { return FOutcomes; }

private:
    struct TLane;
    class TLaneFrontEnd;

    std::vector<const TOneFile*> PendingJobs() const;
    int RowOf(const TOneFile* job) const;
    // Whether a job of this kind may start beside the jobs that run now.
    bool MayStart(const TOneFile& job) const;
    void StartWaitingJobs();
    // Settles what a job needs from the whole list before its lane takes it; false when it is not run.
    bool Admit(TOneFile& job);
    void StartInLane(TLane& lane, TOneFile& job);
    // The lane's job reported something: its row takes the lane job's state.
    void CopyBack(TLane& lane);
    void LaneEnded(TLane& lane);
    void EndIfIdle();
    TLane& FreeLane();

    TJobList& FList;
    const TAVProfileList& FCatalogue;
    IBatchFrontEnd& FFront;
    TAppSettings& FSettings;
    const TSubtitleRenderer& FRenderer;
    TJobsAtOnce FAtOnce;
    TAVMainThreadInvoker FInvoker;
    std::vector<std::unique_ptr<TLane>> FLanes;
    std::set<const TOneFile*> FTaken;  // the jobs this batch has taken
    std::vector<TBatchDriver::TOutcome> FOutcomes;
    std::vector<TFailedJob> FFailures;  // failed under "Always go on", listed at the end
    std::optional<TExistingOutput> FExistingOutputForAll;
    bool FRunning = false;
    bool FStopping = false;
    // The calls posted to the event loop go with it (a batch destroyed before they run drops them).
    QObject FPosted;
};
