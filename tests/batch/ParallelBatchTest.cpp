// SPDX-License-Identifier: GPL-3.0-or-later
// Several jobs of the list at once over the real converter: how many run together, their outputs, and
// stopping one of them.
#include "batch/ParallelBatch.h"
#include "batch/QtMainThread.h"
#include "jobs/JobList.h"
#include "profiles/ProfileCatalogue.h"
#include "subtitles/SubtitleRenderer.h"

#include "TestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Records which rows convert together, looked at with every repaint.
class WatchingFrontEnd : public IBatchFrontEnd {
public:
    // Set by the fixture's constructor before any batch starts; RepaintList reads it without a
    // null check, so a front end used outside the fixture must get it first.
    TJobList* list = nullptr;
    // Only repaints that found at least one converting row add a set, so concurrency between
    // repaints goes unseen and MostTogether is the peak seen at repaint time.
    std::vector<std::set<int>> together;  // the rows converting at each repaint (when any)
    // Runs after the row snapshot on every repaint, so a test can stop a job from inside the
    // batch's own progress updates.
    std::function<void()> onRepaint;
    std::vector<std::string> warnings;
    int completeSounds = 0;

    void ShowMessage(const std::string&) override {}
    bool SaveDialog(const std::string& suggestion, const std::string&, const std::string&, std::string& chosen) override
    {
        chosen = suggestion;
        return true;
    }
    bool FolderDialog(std::string&) override { return false; }
    void ProcessPendingEvents() override {}
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    // Only the exact name "complete" is counted; the bool adds 0 or 1.
    void PlaySound(const std::string& name) override { completeSounds += name == "complete"; }
    // No pause between jobs, so the next waiting job starts at once and tests stay short.
    int NextJobPauseMs() const override { return 0; }
    // Always replaces, so a leftover output never stops the batch on a question.
    TExistingOutput AskExistingOutput(const std::string&, const std::string&, bool&) override
    {
        return TExistingOutput::Replace;
    }
    // Scans every row of the list, not only checked ones, and records which rows have Converting
    // set at this moment.
    void RepaintList() override
    {
        std::set<int> rows;
        for (int row = 0; row < list->Count(); ++row)
            if (list->GetOneFile(row).Converting)
                rows.insert(row);
        if (!rows.empty())
            together.push_back(rows);
        if (onRepaint)
            onRepaint();
    }
    // Largest set seen, e.g. repaints recording {0,1}, {1}, {1,2} give 2; zero when no repaint
    // ever saw a converting row.
    size_t MostTogether() const
    {
        size_t most = 0;
        for (const auto& rows : together)
            most = std::max(most, rows.size());
        return most;
    }
};

class ParallelBatch : public ::testing::Test {
protected:
    ParallelBatch()
    {
        // The catalogue must be filled before Add calls ChooseOutput, which looks up categories
        // and profiles in it.
        LoadProfileCatalogue(catalogue);
        settings.WatermarkOn = false;
        // Safe to take here: list is declared after front and catalogue, so it is already built.
        front.list = &list;
    }
    std::string Picture(const std::string& name, int seconds)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::MakeClip(path, {.seconds = double(seconds), .width = 320, .height = 240}));
        return path;
    }
    std::string Sound(const std::string& name, int seconds)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::MakeClip(path, {.seconds = double(seconds), .video = false}));
        return path;
    }
    void Add(const std::string& path, const std::string& category, const std::string& profile)
    {
        // ASSERT in a void helper leaves only Add, so the test itself goes on unless it checks for
        // fatal failures.
        ASSERT_TRUE(list.AddFile(path)) << path;
        // Count() - 1 is the row AddFile just appended.
        list.ChooseOutput(list.Count() - 1, category, profile);
    }
    // Runs the checked jobs so many at once until the batch ends (or three minutes have passed).
    void Run(TJobsAtOnce atOnce)
    {
        // Kept as a member so onRepaint hooks can call StopJob or StopAll mid-run and tests can
        // read Outcomes after Run returns.
        batch =
            std::make_unique<TParallelBatch>(list, catalogue, front, settings, renderer, atOnce, QtMainThreadInvoker());
        bool ended = false;
        batch->OnBatchEnded = [&] {
            ended = true;
            loop.quit();
        };
        batch->Start();
        // The batch may end inside Start; then nothing would ever quit the loop, so it is only
        // entered while the batch is still going.
        if (!ended) {
            // The 180000 ms timer quits the loop if the batch never ends, so a hang becomes the
            // failed assertion below instead of a stuck test.
            QTimer::singleShot(180000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_TRUE(ended) << "the batch did not end";
    }
    void ExpectDone(int row, double seconds)
    {
        const TOneFile& job = list.GetOneFile(row);
        // The stored reason is printed when the job did not finish.
        EXPECT_EQ(job.State, TJobState::Done) << job.FileName << ": " << job.Reason;
        // A finished job's row is unchecked, so a second run would not convert it again.
        EXPECT_FALSE(list.Row(row).Checked);
        EXPECT_EQ(job.Converted.Duration > 0, true) << job.FileName;
        // Output length must match the source within 0.2 s.
        EXPECT_NEAR(testsupport::ProbeDuration(job.Opcje.OutputFile), seconds, 0.2) << job.Opcje.OutputFile;
    }

    testsupport::TempDir dir;
    TAVProfileList catalogue;
    WatchingFrontEnd front;
    // Its initializer takes front and catalogue, so it must stay declared after both.
    TJobList list{front, catalogue};
    TAppSettings settings;
    TSubtitleRenderer renderer;
    QEventLoop loop;
    std::unique_ptr<TParallelBatch> batch;
};

TEST_F(ParallelBatch, TwoAtOnceConvertTogetherAndBothOutputsAreRight)
{
    Add(Picture("one.mp4", 3), "Video", "Matroska Video");
    Add(Picture("two.mp4", 4), "Video", "MP4");
    Add(Sound("three.wav", 2), "Audio", "MP3 Audio");
    Run({2});
    // With two allowed, some repaint must show exactly two rows converting together, never three.
    EXPECT_EQ(front.MostTogether(), 2u);
    ExpectDone(0, 3);
    ExpectDone(1, 4);
    ExpectDone(2, 2);
    // 75 frames is the 3-second source at 25 frames per second.
    EXPECT_EQ(testsupport::CountFrames(list.GetOneFile(0).Opcje.OutputFile), 75);
    EXPECT_EQ(testsupport::ProbeEntry(list.GetOneFile(2).Opcje.OutputFile, "stream=codec_name", "a:0"), "mp3");
    EXPECT_EQ(batch->Outcomes().size(), 3u);
    EXPECT_EQ(front.completeSounds, 1);  // once, for the whole batch
    EXPECT_FALSE(list.BatchRunning);
}

// Auto: sound-only jobs together (this machine has at least two cores), a job with picture alone.
TEST_F(ParallelBatch, AutoRunsSoundOnlyJobsTogetherAndPictureJobsAlone)
{
    // Below two cores the Auto choice runs one job at a time, so the expectation of sound jobs
    // together cannot hold.
    if (CoreCount() < 2)
        GTEST_SKIP() << "one core: Auto runs one job at a time";
    Add(Sound("a.wav", 20), "Audio", "MP3 Audio");
    Add(Sound("b.wav", 20), "Audio", "MP3 Audio");
    Add(Picture("c.mp4", 2), "Video", "Matroska Video");
    Add(Sound("d.wav", 20), "Audio", "MP3 Audio");
    Add(Sound("e.wav", 20), "Audio", "MP3 Audio");
    // Zero selects the Auto mode that this test's comment describes.
    Run({0});
    bool soundTogether = false;
    for (const auto& rows : front.together) {
        // Any repaint that saw the picture row (row 2) must have seen it alone.
        if (rows.count(2)) {
            EXPECT_EQ(rows.size(), 1u) << "the picture job ran beside another";
        }
        // Needs at least one repaint with two or more sound rows and no picture row.
        soundTogether = soundTogether || (rows.size() >= 2 && !rows.count(2));
    }
    EXPECT_TRUE(soundTogether);
    for (int row = 0; row < list.Count(); ++row)
        ExpectDone(row, row == 2 ? 2 : 20);
}

TEST_F(ParallelBatch, StoppingOneJobLeavesTheOtherRunning)
{
    Add(Picture("long.mp4", 20), "Video", "Matroska Video");
    Add(Picture("other.mp4", 6), "Video", "Matroska Video");
    bool stopped = false;
    front.onRepaint = [&] {
        const TOneFile& first = list.GetOneFile(0);
        // Fires once, only after row 0 has made progress while row 1 is converting too, so the
        // stop lands on a job running beside another.
        if (!stopped && first.Converting && first.Progress > 0 && list.GetOneFile(1).Converting) {
            stopped = true;
            EXPECT_TRUE(batch->StopJob(0));
        }
    };
    Run({2});
    ASSERT_TRUE(stopped);
    const TOneFile& first = list.GetOneFile(0);
    EXPECT_EQ(first.State, TJobState::Stopped);
    const double kept = testsupport::ProbeDuration(first.Opcje.OutputFile);
    // Between 0 and 19 s of the 20 s source: cut short, yet readable.
    EXPECT_GT(kept, 0);  // the shorter file stays valid
    EXPECT_LT(kept, 19);
    ExpectDone(1, 6);
}

TEST_F(ParallelBatch, StoppingTheBatchStopsEveryRunningJobAndStartsNoOther)
{
    Add(Picture("one.mp4", 20), "Video", "Matroska Video");
    Add(Picture("two.mp4", 20), "Video", "Matroska Video");
    Add(Picture("three.mp4", 2), "Video", "Matroska Video");
    bool stopped = false;
    front.onRepaint = [&] {
        // Waits until row 0 has progress and row 1 is converting, so both jobs are running when
        // the whole batch is stopped.
        if (!stopped && list.GetOneFile(0).Progress > 0 && list.GetOneFile(1).Converting) {
            stopped = true;
            EXPECT_TRUE(batch->StopAll());
        }
    };
    Run({2});
    ASSERT_TRUE(stopped);
    EXPECT_EQ(list.GetOneFile(0).State, TJobState::Stopped);
    EXPECT_EQ(list.GetOneFile(1).State, TJobState::Stopped);
    // Row 3 never started: it stays Waiting and checked and has no output file.
    EXPECT_EQ(list.GetOneFile(2).State, TJobState::Waiting);
    EXPECT_TRUE(list.Row(2).Checked);
    EXPECT_FALSE(std::filesystem::exists(list.GetOneFile(2).Opcje.OutputFile));
}

// A failed job of two at once: the other one converts, the failure is marked on its row, and the batch
// goes on with the rest when the user says so.
TEST_F(ParallelBatch, AFailedJobIsMarkedAndTheOthersConvert)
{
    const std::string gone = Picture("gone.mp4", 2);
    Add(gone, "Video", "Matroska Video");
    Add(Picture("kept.mp4", 3), "Video", "Matroska Video");
    Add(Picture("last.mp4", 2), "Video", "Matroska Video");
    // Removed after Add, so the row is accepted but its conversion fails.
    std::filesystem::remove(gone);
    // Lets the batch carry on past the failure without asking.
    settings.AlwaysGoOn = true;
    Run({2});
    const TOneFile& failed = list.GetOneFile(0);
    EXPECT_EQ(failed.State, TJobState::Failed);
    EXPECT_FALSE(failed.Reason.empty());
    // Unlike a finished row, a failed row stays checked.
    EXPECT_TRUE(list.Row(0).Checked);
    ExpectDone(1, 3);
    ExpectDone(2, 2);
}

}  // namespace
