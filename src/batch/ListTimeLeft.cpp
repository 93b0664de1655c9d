// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/ListTimeLeft.h"

#include "batch/ConversionProgress.h"
#include "jobs/JobList.h"
#include "profiles/AVProfile.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

int CoreCount()
{
    // std::thread::hardware_concurrency may return 0 when the count cannot be told; the max keeps
    // at least one core, so Auto never gives zero sound lanes.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int TJobsAtOnce::Lanes(bool picture) const
{
    // In Auto, picture jobs get one lane and sound-only jobs one per core; a fixed Count applies
    // to both classes alike.
    if (IsAuto())
        return picture ? 1 : CoreCount();
    return Count;
}

bool TJobsAtOnce::Parse(const std::string& text, TJobsAtOnce& jobs)
{
    // "auto" is stored as Count 0, which IsAuto reads as Auto.
    if (text == "auto") {
        jobs.Count = 0;
        return true;
    }
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // Fails on empty text, on characters after the digits (end not at the terminator) and on
    // numbers outside 1..256: "4x" stops at 'x', "300" is out of range. On failure jobs is left
    // unchanged.
    if (text.empty() || *end || n < 1 || n > 256)
        return false;
    jobs.Count = int(n);
    return true;
}

bool JobHasPicture(const TOneFile& job)
{
    // Audio CD jobs, sources without a video stream and jobs with video turned off never count as
    // picture jobs.
    if (job.IsAudioCD || job.Source.VideoCount <= 0 || job.Opcje.VideoDisabled)
        return false;
    // Targets without a picture: the audio category and the extraction of a stream.
    const auto& profile = job.Opcje.Profile;
    // A job without a profile counts as a picture job.
    return !profile || (profile->Category != "Audio" && profile->Extension() != "extract");
}

int64_t JobLengthMs(const TOneFile& job)
{
    int64_t length = job.Duration;
    // The trim stop is capped at a known duration; when the duration is unknown (0 or less) the
    // trim stop alone is used. Duration 60000 with trim 10000..90000 gives min(60000, 90000) -
    // 10000 = 50000.
    if (job.VideoEdit.Trim) {
        const int64_t stop = length > 0 ? std::min(length, job.VideoEdit.TrimStop) : job.VideoEdit.TrimStop;
        length = std::max<int64_t>(0, stop - job.VideoEdit.TrimStart);
    }
    // A negative duration or an inverted trim comes out as 0.
    return std::max<int64_t>(0, length);
}

TListEstimate EstimateListTimeLeft(const std::vector<TListJob>& jobs, TJobsAtOnce atOnce)
{
    // Speed of each class: media milliseconds per second of one lane.
    double measuredMs[2] = {0, 0}, measuredSeconds[2] = {0, 0};
    double remainingMs[2] = {0, 0}, longestMs[2] = {0, 0};
    for (const TListJob& job : jobs) {
        // Index 0 of every two-element array holds sound-only jobs, index 1 picture jobs.
        const int c = job.Picture ? 1 : 0;
        // A finished job adds its whole length over its whole time, a running job what it has done
        // so far; failed jobs and runs shorter than kListMeasureMinSeconds add nothing.
        if (job.Done && job.Seconds >= kListMeasureMinSeconds) {
            measuredMs[c] += double(job.LengthMs);
            measuredSeconds[c] += job.Seconds;
        } else if (job.Running && job.Seconds >= kListMeasureMinSeconds && job.DoneMs > 0) {
            measuredMs[c] += double(job.DoneMs);
            measuredSeconds[c] += job.Seconds;
        }
        if (job.Finished)
            continue;
        // A running job has its length less what it has converted left; a waiting job has its
        // whole length left.
        const double left = double(std::max<int64_t>(0, job.LengthMs - (job.Running ? job.DoneMs : 0)));
        remainingMs[c] += left;
        // The longest remaining job of a class bounds the estimate from below, since one job runs
        // in one lane only.
        longestMs[c] = std::max(longestMs[c], left);
    }
    double speed[2];
    bool borrowed = false;
    for (int c = 0; c < 2; ++c)
        speed[c] = measuredSeconds[c] > 0 ? measuredMs[c] / measuredSeconds[c] : 0;
    for (int c = 0; c < 2; ++c) {
        // Classes with nothing left need no speed; when a class with work has no speed and neither
        // has the other, the default estimate is returned, with Known false.
        if (remainingMs[c] <= 0 || speed[c] > 0)
            continue;
        // A class not measured yet takes the other's speed, as a rough guess.
        if (speed[1 - c] <= 0)
            return {};
        speed[c] = speed[1 - c];
        borrowed = true;
    }
    // Lane-seconds of each class (speeds are media milliseconds per second), shared by its lanes; no job
    // is faster than one lane.
    double seconds[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        if (remainingMs[c] > 0)
            seconds[c] = remainingMs[c] / speed[c];
    double total;
    // In Auto, picture jobs run alone and one at a time (see TParallelBatch::MayStart), so their
    // seconds add up; sound work is spread over the cores but lasts at least its longest job. With
    // 8 cores, 80 s of sound work and a 15 s longest job: max(10, 15) = 15 s.
    if (atOnce.IsAuto()) {
        const double sound = std::max(seconds[0] / atOnce.Lanes(false), longestMs[0] / std::max(speed[0], 1e-9));
        total = seconds[1] + (remainingMs[0] > 0 ? sound : 0);
    } else {
        double longest = 0;
        for (int c = 0; c < 2; ++c)
            if (remainingMs[c] > 0)
                longest = std::max(longest, longestMs[c] / speed[c]);
        // With a fixed count both classes share the same lanes: 3 lanes, 60 s + 30 s of work and a
        // 40 s longest job give max(30, 40) = 40 s.
        total = std::max((seconds[0] + seconds[1]) / atOnce.Lanes(true), longest);
    }
    TListEstimate estimate;
    estimate.Known = true;
    estimate.LowMs = estimate.HighMs = int64_t(total * 1000);
    // Firm only when no class borrowed a speed and kListFirmSeconds were measured in all;
    // otherwise the range spans 0.7 to 1.5 times the point value, so 200 s becomes 140 s to 300 s.
    const bool firm = !borrowed && measuredSeconds[0] + measuredSeconds[1] >= kListFirmSeconds;
    if (!firm) {
        estimate.LowMs = int64_t(total * 1000 * 0.7);
        estimate.HighMs = int64_t(total * 1000 * 1.5);
    }
    return estimate;
}

std::string ListTimeLeftText(const std::string& caption, const TListEstimate& estimate)
{
    if (!estimate.Known)
        return TimeLeftUnknownText(caption);
    if (!estimate.Rough())
        return TimeLeftText(caption, estimate.HighMs);
    // Two times in one label: "(caption 02:50-04:10)".
    const std::string low = TimeLeftText(caption, estimate.LowMs), high = TimeLeftText(caption, estimate.HighMs);
    // prefix is the length of "(" + caption + " "; the low text loses its closing ")" and the high
    // text its prefix, so "(Left 02:50)" and "(Left 04:10)" become "(Left 02:50-04:10)".
    const size_t prefix = caption.size() + 2;
    // Texts too short to hold a time, or holding "--" as the unknown time does, give the unknown
    // text instead of a broken range.
    if (low.size() <= prefix + 1 || high.size() <= prefix + 1 || low.find("--") != std::string::npos ||
        high.find("--") != std::string::npos)
        return TimeLeftUnknownText(caption);
    return low.substr(0, low.size() - 1) + "-" + high.substr(prefix);
}

void TListProgress::Begin(const TJobList& list, TJobsAtOnce atOnce, double nowSeconds)
{
    // Begin replaces any earlier batch; jobs are followed by address, and Update treats a job no
    // longer found at that address in the list as removed.
    FAtOnce = atOnce;
    FJobs.clear();
    // A join or an addition is one run: the first checked job stands for it.
    for (int row = 0; row < list.Count(); ++row) {
        if (!list.Row(row).Checked)
            continue;
        const TOneFile& job = list.GetOneFile(row);
        TFollowed followed;
        followed.Job = &job;
        followed.StateAtBegin = job.State;
        followed.Seen.Picture = JobHasPicture(job);
        followed.Seen.LengthMs = JobLengthMs(job);
        FJobs.push_back(followed);
        // When the list combines jobs only the first checked row is followed, and below it takes
        // the summed length of every checked row so that the estimate covers the whole run.
        if (list.CombinesJobs())
            break;
    }
    if (list.CombinesJobs() && !FJobs.empty()) {
        int64_t all = 0;
        for (int row = 0; row < list.Count(); ++row)
            if (list.Row(row).Checked)
                all += JobLengthMs(list.GetOneFile(row));
        FJobs.front().Seen.LengthMs = all;
    }
    // The first Update runs at once, so a job already converting at Begin gets its start time now.
    Update(list, nowSeconds);
}

void TListProgress::Update(const TJobList& list, double now)
{
    for (TFollowed& f : FJobs) {
        // A job removed from the list while the batch runs is no longer followed.
        bool listed = false;
        for (int row = 0; row < list.Count() && !listed; ++row)
            listed = &list.GetOneFile(row) == f.Job;
        // A removed job counts as finished with nothing left; unless it was already Done its time
        // does not count towards speed.
        if (!listed) {
            f.Seen.Running = false;
            f.Seen.Finished = true;
            continue;
        }
        TListJob& seen = f.Seen;
        if (seen.Finished)
            continue;
        if (f.Job->Converting) {
            // StartedAt is set at the first look that sees the job converting, so Seconds may lag
            // the real start by up to one Update interval.
            if (f.StartedAt < 0)
                f.StartedAt = now;
            seen.Running = true;
            seen.Seconds = now - f.StartedAt;
            // Progress is clamped to 0..100 percent: 90000 ms at 40 percent gives DoneMs 36000.
            seen.DoneMs = seen.LengthMs * std::clamp(f.Job->Progress, 0, 100) / 100;
        } else if (seen.Running || f.Job->State != f.StateAtBegin) {
            // Ended since the last look (a short job may start and end between two looks).
            const TJobState state = f.Job->State;
            // A job not converting but still Waiting or Converting has not ended; it is looked at
            // again on the next Update.
            if (state == TJobState::Waiting || state == TJobState::Converting)
                continue;
            // A job that started and ended between two looks has no start time yet; it gets
            // Seconds 0 and so adds nothing to its class's speed.
            if (f.StartedAt < 0)
                f.StartedAt = now;
            seen.Running = false;
            seen.Finished = true;
            seen.Seconds = now - f.StartedAt;
            seen.Done = state == TJobState::Done;
        }
    }
}

int TListProgress::Started() const
{
    // Counts every job seen converting or ended, finished ones included.
    return int(std::count_if(FJobs.begin(), FJobs.end(), [](const TFollowed& f) { return f.StartedAt >= 0; }));
}

int TListProgress::Finished() const
{
    return int(std::count_if(FJobs.begin(), FJobs.end(), [](const TFollowed& f) { return f.Seen.Finished; }));
}

TListEstimate TListProgress::Estimate() const
{
    std::vector<TListJob> jobs;
    for (const TFollowed& f : FJobs)
        jobs.push_back(f.Seen);
    return EstimateListTimeLeft(jobs, FAtOnce);
}

std::string TListProgress::CountText() const
{
    // Appended piece by piece: GCC 12 at -O3 takes "[" + a temporary for an overlapping copy (-Wrestrict).
    std::string text = "[";
    // Before any job is seen started the count shows 1, e.g. "[1/5]".
    text += std::to_string(std::max(1, Started()));
    text += "/";
    text += std::to_string(Total());
    text += "]";
    return text;
}
