// SPDX-License-Identifier: GPL-3.0-or-later
// The time left for all the jobs of a batch: speeds measured apart for picture and sound-only jobs,
// shared by the lanes, a range while rough, and falling as jobs finish.
#include "batch/ListTimeLeft.h"

#include "jobs/JobList.h"
#include "profiles/ProfileCatalogue.h"

#include <gtest/gtest.h>

namespace {

struct NoFrontEnd : IFrontEnd {
    void ShowMessage(const std::string&) override {}
    bool SaveDialog(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
    bool FolderDialog(std::string&) override { return false; }
    void ProcessPendingEvents() override {}
};

TListJob Waiting(int seconds, bool picture = true)
{
    return {.LengthMs = seconds * 1000, .Picture = picture};
}
TListJob Done(int seconds, double took, bool picture = true)
{
    return {.LengthMs = seconds * 1000, .Picture = picture, .Finished = true, .Done = true, .Seconds = took};
}
TListJob Running(int seconds, int doneSeconds, double took, bool picture = true)
{
    return {
        .LengthMs = seconds * 1000, .Picture = picture, .Running = true, .DoneMs = doneSeconds * 1000, .Seconds = took};
}

struct EstimateCase {
    const char* name;
    std::vector<TListJob> jobs;
    TJobsAtOnce atOnce;
    bool known;
    int64_t lowMs, highMs;
};

TEST(ListTimeLeft, EstimatesFromMeasuredSpeedsAndLanes)
{
    const EstimateCase cases[] = {
        {"nothing measured yet", {Waiting(10), Waiting(10)}, {1}, false, 0, 0},
        {"a job too short to measure", {Done(10, 0.5), Waiting(10)}, {1}, false, 0, 0},
        // 10 s of media in 10 s: one lane needs 30 s for three more; 10 s measured is rough.
        {"rough after one job", {Done(10, 10), Waiting(10), Waiting(10), Waiting(10)}, {1}, true, 21000, 45000},
        {"firm after 20 s measured", {Done(10, 10), Done(10, 10), Waiting(10), Waiting(10)}, {1}, true, 20000, 20000},
        // Twice as fast as real time; what is left of the running job counts.
        {"running job's rest", {Done(40, 20), Running(20, 10, 5), Waiting(20)}, {1}, true, 15000, 15000},
        {"two lanes share the work", {Done(10, 10), Done(10, 10), Waiting(10), Waiting(10)}, {2}, true, 10000, 10000},
        // No job is shared by lanes: the longest one bounds the batch.
        {"the longest job bounds it", {Done(10, 10), Done(10, 10), Waiting(40), Waiting(2)}, {4}, true, 40000, 40000},
        // Sound-only jobs not measured yet take the picture jobs' speed: rough.
        {"a class borrows the other's speed", {Done(10, 10), Done(10, 10), Waiting(10, false)}, {1}, true, 7000, 15000},
        // Sound ten times faster than picture, measured apart.
        {"classes apart",
         {Done(10, 10), Done(100, 10, false), Done(100, 10, false), Waiting(10), Waiting(100, false)},
         {1},
         true,
         20000,
         20000},
        {"everything finished", {Done(10, 10), Done(10, 10)}, {1}, true, 0, 0},
    };
    for (const EstimateCase& c : cases) {
        const TListEstimate e = EstimateListTimeLeft(c.jobs, c.atOnce);
        EXPECT_EQ(e.Known, c.known) << c.name;
        if (!c.known)
            continue;
        EXPECT_NEAR(double(e.LowMs), double(c.lowMs), 2) << c.name;
        EXPECT_NEAR(double(e.HighMs), double(c.highMs), 2) << c.name;
    }
}

TEST(ListTimeLeft, AutoRunsPictureJobsOneAtATimeAndSoundOnlyJobsOnEveryCore)
{
    const int cores = CoreCount();
    // Picture: 1x real time, sound-only: 10x; 20 s measured of each.
    const std::vector<TListJob> jobs = {Done(10, 10), Done(10, 10), Done(100, 10, false), Done(100, 10, false),
                                        Waiting(10),  Waiting(10),  Waiting(10, false),   Waiting(10, false)};
    const TListEstimate e = EstimateListTimeLeft(jobs, {0});
    ASSERT_TRUE(e.Known);
    EXPECT_FALSE(e.Rough());
    // 20 s of picture one after the other; 2 s of sound-only work on the cores (at least one job's 1 s).
    EXPECT_NEAR(double(e.HighMs), 20000 + std::max(2000.0 / cores, 1000.0), 2);
}

TEST(ListTimeLeft, Texts)
{
    EXPECT_EQ(ListTimeLeftText("All jobs:", {}), "(All jobs: --:--:--)");
    EXPECT_EQ(ListTimeLeftText("All jobs:", {true, 90000, 90000}), "(All jobs: 01:30)");
    EXPECT_EQ(ListTimeLeftText("All jobs:", {true, 63000, 135000}), "(All jobs: 01:03-02:15)");
    EXPECT_EQ(ListTimeLeftText("All jobs:", {true, 3000000, 5400000}), "(All jobs: 50:00-01:30:00)");
}

TEST(ListTimeLeft, ParsesConversionsAtOnce)
{
    TJobsAtOnce jobs;
    ASSERT_TRUE(TJobsAtOnce::Parse("auto", jobs));
    EXPECT_TRUE(jobs.IsAuto());
    EXPECT_EQ(jobs.Lanes(true), 1);
    EXPECT_EQ(jobs.Lanes(false), CoreCount());
    ASSERT_TRUE(TJobsAtOnce::Parse("3", jobs));
    EXPECT_EQ(jobs.Lanes(true), 3);
    EXPECT_EQ(jobs.Lanes(false), 3);
    for (const char* wrong : {"", "0", "-2", "2x", "many"})
        EXPECT_FALSE(TJobsAtOnce::Parse(wrong, jobs)) << wrong;
}

// Followed over a list whose jobs start and end: the count "[k/n]" grows and the estimate falls.
TEST(ListTimeLeft, FollowsTheListAndFallsAsJobsFinish)
{
    NoFrontEnd front;
    TAVProfileList catalogue;
    TJobList list(front, catalogue);
    for (int i = 0; i < 4; ++i) {
        TOneFile job;
        job.FileName = "clip" + std::to_string(i) + ".mp4";
        job.Duration = 10000;
        job.Source.VideoCount = 1;
        list.AddCopyOf(job, true);
    }
    TOneFile unchecked;
    unchecked.Duration = 99000;
    list.AddCopyOf(unchecked, false);  // not part of the batch

    TListProgress progress;
    double now = 100;
    progress.Begin(list, {1}, now);
    EXPECT_EQ(progress.Total(), 4);
    EXPECT_EQ(progress.CountText(), "[1/4]");
    EXPECT_FALSE(progress.Estimate().Known);

    std::vector<int64_t> estimates;
    for (int row = 0; row < 4; ++row) {
        TOneFile& job = list.GetOneFile(row);
        job.Converting = 1;
        job.State = TJobState::Converting;
        progress.Update(list, now);
        EXPECT_EQ(progress.CountText(), "[" + std::to_string(row + 1) + "/4]");
        // Half of it in 5 s (real time), then done after 10 s.
        now += 5;
        job.Progress = 50;
        progress.Update(list, now);
        if (row > 0)
            estimates.push_back(progress.Estimate().HighMs);
        now += 5;
        job.Progress = 100;
        job.Converting = 0;
        job.State = TJobState::Done;
        progress.Update(list, now);
        estimates.push_back(progress.Estimate().HighMs);
        EXPECT_EQ(progress.Finished(), row + 1);
    }
    for (size_t i = 1; i < estimates.size(); ++i)
        EXPECT_LT(estimates[i], estimates[i - 1]) << "estimate " << i;
    EXPECT_EQ(estimates.back(), 0);
    // 20 s measured once two jobs are done: the last ones are firm, 10 s for the last job.
    list.GetOneFile(3).State = TJobState::Done;
    EXPECT_FALSE(progress.Estimate().Rough());
}

// A job that starts and ends between two looks still counts as finished.
TEST(ListTimeLeft, AJobEndedBetweenTwoLooksIsFinished)
{
    NoFrontEnd front;
    TAVProfileList catalogue;
    TJobList list(front, catalogue);
    TOneFile job;
    job.Duration = 1000;
    list.AddCopyOf(job, true);
    list.AddCopyOf(job, true);
    TListProgress progress;
    progress.Begin(list, {2}, 0);
    list.GetOneFile(0).State = TJobState::Failed;
    progress.Update(list, 1);
    EXPECT_EQ(progress.Finished(), 1);
    EXPECT_EQ(progress.Started(), 1);
}

}  // namespace
