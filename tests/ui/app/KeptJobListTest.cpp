// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program keeps its job list in the user's data folder. Started as a process on a list a
// script wrote (jobs with edits and states) and a file named on the command line, converting: killed
// without warning (-9), it finds every job again at the next start, the one that was converting marked
// interrupted and checked; told to end (SIGTERM) while converting, it stops the job, keeps the part
// converted so far and writes the list.
#include "jobs/JobListFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The kept list's lines, a job each.
std::vector<std::string> Lines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(file));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits (at most a minute) until the kept list's text satisfies done.
bool WaitForList(const fs::path& file, const std::function<bool(const std::vector<std::string>&)>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        if (fs::exists(file, ec) && done(Lines(file)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool Says(const std::string& line, const std::string& what)
{
    return line.find(what) != std::string::npos;
}

// The exit status after a signal was sent (128 + the signal when it ended the program); -1 when the
// program did not end within a minute (it is killed then).
int EndWith(pid_t pid, int signal)
{
    kill(pid, signal);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

TEST(KeptJobList, SurvivesAKillAndAnEndWithEveryEditAndState)
{
    testsupport::TempDir dir;
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::ClipShape small;
    small.seconds = 1;
    small.width = 160;
    small.height = 120;
    testsupport::ClipShape big;
    big.seconds = 60;
    const std::string done = dir.file("done.mp4"), failed = dir.file("failed.mp4"), running = dir.file("long.mp4"),
                      added = dir.file("added.mp4");
    for (const std::string& clip : {done, failed, added})
        ASSERT_TRUE(testsupport::MakeClip(clip, small));
    ASSERT_TRUE(testsupport::MakeClip(running, big));
    std::ofstream(dir.file("failed.srt")) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n";

    // The list as a script writes it: a done job with a trim and a crop under a name of its own, the long
    // one waiting with its volume changed, a failed one with its reason, its subtitle file and a flip.
    const fs::path kept = fs::path(dir.file("data")) / "Movelta" / "jobs.jsonl";
    fs::create_directories(kept.parent_path());
    const std::string target = "\"target\":\"Video-Matroska Video\"";
    std::ofstream(kept) << "{\"version\":1,\"source\":\"" << done << "\"," << target << ",\"output\":\""
                        << dir.file("mine.mkv") << "\",\"checked\":false,\"state\":\"done\","
                        << "\"video\":{\"trim\":{\"on\":true,\"start_ms\":200,\"stop_ms\":800},"
                        << "\"crop\":{\"left\":8,\"right\":0,\"top\":4,\"bottom\":0}}}\n"
                        << "{\"version\":1,\"source\":\"" << running << "\"," << target
                        << ",\"audio\":{\"adjust_volume\":true,\"volume\":128}}\n"
                        << "{\"version\":1,\"source\":\"" << failed << "\"," << target
                        << ",\"checked\":false,\"state\":\"failed\",\"reason\":\"It broke.\","
                        << "\"subtitle\":{\"file\":\"" << dir.file("failed.srt") << "\",\"on\":true},"
                        << "\"video\":{\"hflip\":true}}\n";

    // Started on one more file, converting at once: the kept jobs come first, the long one converts.
    pid_t pid = testsupport::Spawn({MOVELTA_PATH, "--convert", added}, dir.file("first.log"));
    ASSERT_GT(pid, 0);
    const bool converting = WaitForList(kept, [&](const std::vector<std::string>& lines) {
        return lines.size() == 4 && Says(lines[1], "\"state\":\"converting\"");
    });
    EXPECT_EQ(EndWith(pid, SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(converting) << ReadAll(kept) << ReadAll(dir.file("first.log"));
    std::vector<TSavedJob> jobs = ReadJobListFile(kept.string());
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[3].Job.FileName, added);
    // A killed job leaves nothing under its output's name.
    const std::string runningOutput = jobs[1].Job.Opcje.OutputFile;
    EXPECT_EQ(runningOutput, dir.file("long_(Movelta).mkv"));
    EXPECT_FALSE(fs::exists(runningOutput));

    // The next start (on one more file, so that the list changes and is written) finds every job as it
    // was; the one that was converting is interrupted and checked.
    const std::string extra = dir.file("extra.mp4");
    ASSERT_TRUE(testsupport::MakeClip(extra, small));
    pid = testsupport::Spawn({MOVELTA_PATH, extra}, dir.file("second.log"));
    ASSERT_GT(pid, 0);
    const bool restored = WaitForList(kept, [](const std::vector<std::string>& lines) {
        return lines.size() == 5 && Says(lines[1], "\"state\":\"interrupted\"");
    });
    // Told to end while nothing converts, it ends at once and writes the list.
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
    ASSERT_TRUE(restored) << ReadAll(kept) << ReadAll(dir.file("second.log"));
    jobs = ReadJobListFile(kept.string());
    ASSERT_EQ(jobs.size(), 5u);
    EXPECT_EQ(jobs[4].Job.FileName, extra);
    const TOneFile& d = jobs[0].Job;
    EXPECT_EQ(d.FileName, done);
    EXPECT_EQ(d.State, TJobState::Done);
    EXPECT_FALSE(jobs[0].Checked);
    EXPECT_EQ(d.Opcje.OutputFile, dir.file("mine.mkv"));
    EXPECT_EQ(d.VideoEdit.Trim, 1);
    EXPECT_EQ(d.VideoEdit.TrimStart, 200);
    EXPECT_EQ(d.VideoEdit.TrimStop, 800);
    EXPECT_EQ(d.VideoEdit.CropLeft, 8);
    EXPECT_EQ(d.VideoEdit.CropTop, 4);
    const TOneFile& r = jobs[1].Job;
    EXPECT_EQ(r.FileName, running);
    EXPECT_EQ(r.State, TJobState::Interrupted);
    EXPECT_TRUE(jobs[1].Checked);
    EXPECT_EQ(r.AdjustVolume, 1);
    EXPECT_EQ(r.Volume, 128);
    EXPECT_EQ(r.Opcje.OutputFile, runningOutput);
    const TOneFile& f = jobs[2].Job;
    EXPECT_EQ(f.FileName, failed);
    EXPECT_EQ(f.State, TJobState::Failed);
    EXPECT_EQ(f.Reason, "It broke.");
    EXPECT_FALSE(jobs[2].Checked);
    EXPECT_EQ(f.SubtitleFile, dir.file("failed.srt"));
    EXPECT_EQ(f.SubtitleOn, 1);
    EXPECT_EQ(f.VideoEdit.HFlip, 1);
    EXPECT_EQ(jobs[3].Job.FileName, added);
    EXPECT_EQ(jobs[3].Job.State, TJobState::Waiting);
    EXPECT_TRUE(jobs[3].Checked);

    // Converting the interrupted job again and told to end: it stops, keeping the part converted so far
    // under the output's name, and the list says so.
    pid = testsupport::Spawn({MOVELTA_PATH, "--convert"}, dir.file("third.log"));
    ASSERT_GT(pid, 0);
    const bool again = WaitForList(kept, [](const std::vector<std::string>& lines) {
        return lines.size() == 5 && Says(lines[1], "\"state\":\"converting\"");
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
    ASSERT_TRUE(again) << ReadAll(kept) << ReadAll(dir.file("third.log"));
    jobs = ReadJobListFile(kept.string());
    ASSERT_EQ(jobs.size(), 5u);
    EXPECT_EQ(jobs[1].Job.State, TJobState::Stopped);
    EXPECT_EQ(jobs[3].Job.State, TJobState::Waiting);
    ASSERT_TRUE(fs::exists(runningOutput));
    const double length = testsupport::ProbeDuration(runningOutput);
    EXPECT_GT(length, 0.0);
    EXPECT_LT(length, 59.0);
}

}  // namespace
