// SPDX-License-Identifier: GPL-3.0-or-later
// How many jobs of a batch run at once, and the time left for the whole batch.
//
// The time left of the batch comes from the lengths of the jobs still to convert and the speed measured
// so far in this batch, picture jobs and sound-only jobs apart (a sound-only job converts many times
// faster than a picture job of the same length). Each job in one lane converts at its class's speed
// (media milliseconds per second, summed over the jobs measured); the lanes share the remaining work,
// and no job can be shared: the batch lasts at least as long as its longest remaining job. While little
// has been measured the estimate is a range.
#pragma once

#include "jobs/JobRecord.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class TJobList;

// "Conversions at once": a number from 1 up, or Auto (0): sound-only jobs as many as the machine has
// cores, jobs with picture one at a time (their encoders already use every core).
struct TJobsAtOnce {
    int Count = 1;  // 0: Auto
    bool IsAuto() const { return Count <= 0; }
    // How many jobs of a class may run at once.
    int Lanes(bool picture) const;
    // The most jobs that ever run at once.
    int MostLanes() const { return std::max(Lanes(true), Lanes(false)); }
    // "auto" or a number from 1; false for anything else.
    static bool Parse(const std::string& text, TJobsAtOnce& jobs);
};
int CoreCount();

// Whether a job's output has a picture: picture jobs and sound-only jobs are measured and run apart.
bool JobHasPicture(const TOneFile& job);
// The part of the source a job converts, in milliseconds (its trim when trimmed).
int64_t JobLengthMs(const TOneFile& job);

// One job of the batch as the estimate sees it.
struct TListJob {
    int64_t LengthMs = 0;
    bool Picture = false;
    bool Running = false;
    bool Finished = false;  // done, failed, stopped or skipped: nothing left of it
    bool Done = false;      // finished well: its speed counts
    int64_t DoneMs = 0;     // converted so far (running jobs)
    double Seconds = 0;     // how long it has run (or ran)
};

struct TListEstimate {
    bool Known = false;  // false while nothing has been measured
    int64_t LowMs = 0;   // equal to HighMs once the estimate is firm
    int64_t HighMs = 0;
    bool Rough() const { return LowMs != HighMs; }
};

// A job measured for less than this many seconds does not count towards its class's speed.
constexpr double kListMeasureMinSeconds = 1.0;
// The estimate is firm once its classes have been measured this long in all (seconds of conversion).
constexpr double kListFirmSeconds = 20.0;

TListEstimate EstimateListTimeLeft(const std::vector<TListJob>& jobs, TJobsAtOnce atOnce);
// "(" + caption + " 03:20)" or, while rough, "(" + caption + " 02:50-04:10)"; unknown: "--:--:--".
std::string ListTimeLeftText(const std::string& caption, const TListEstimate& estimate);

// Follows the jobs of one batch in the job list: which have started, run and finished, and for how long.
// Begin takes the checked rows; Update (any time, e.g. with each repaint) looks at their states.
class TListProgress {
public:
    void Begin(const TJobList& list, TJobsAtOnce atOnce, double nowSeconds);
    void Update(const TJobList& list, double nowSeconds);
    int Total() const { return int(FJobs.size()); }
    // How many jobs of the batch have started (the running ones included).
    int Started() const;
    int Finished() const;
    TListEstimate Estimate() const;
    // "[k/n]": k the jobs started so far, n the jobs of the batch.
    std::string CountText() const;

private:
    struct TFollowed {
        const TOneFile* Job = nullptr;
        TListJob Seen;
        double StartedAt = -1;
        TJobState StateAtBegin = TJobState::Waiting;
    };
    std::vector<TFollowed> FJobs;
    TJobsAtOnce FAtOnce;
};
