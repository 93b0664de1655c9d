// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions side by side: copies of movelta-cli converting at the same time.
#include "CliSupport.h"

#include "batch/ListTimeLeft.h"
#include "ffmpeg/AVMutex.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ProbeDuration;

// The progress lines of a run that wrote to no terminal: "progress: [k/n] FILE P%".
struct ProgressLine {
    std::string count, file;
};
std::vector<ProgressLine> ProgressLines(const std::string& err)
{
    std::vector<ProgressLine> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("progress: [", 0) != 0)
            continue;
        const size_t close = line.find("] ");
        const size_t blank = line.rfind(' ');
        lines.push_back({line.substr(10, close - 9), line.substr(close + 2, blank - close - 2)});
    }
    return lines;
}
// Where a file's first and last progress lines are (-1 when it has none).
std::pair<int, int> Span(const std::vector<ProgressLine>& lines, const std::string& file)
{
    int first = -1, last = -1;
    for (int i = 0; i < int(lines.size()); ++i)
        if (lines[size_t(i)].file == file) {
            first = first < 0 ? i : first;
            last = i;
        }
    return {first, last};
}

// Waits for the processes until deadline; those still running then are killed. Their exit statuses
// (-1 for one that was killed).
std::vector<int> WaitAll(const std::vector<pid_t>& pids, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<int> status(pids.size(), -2);
    for (bool waiting = true; waiting;) {
        waiting = false;
        for (size_t i = 0; i < pids.size(); ++i) {
            if (status[i] != -2)
                continue;
            int st = 0;
            if (waitpid(pids[i], &st, WNOHANG) == pids[i])
                status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            else
                waiting = true;
        }
        if (waiting && std::chrono::steady_clock::now() > deadline) {
            for (size_t i = 0; i < pids.size(); ++i)
                if (status[i] == -2) {
                    kill(pids[i], SIGKILL);
                    waitpid(pids[i], nullptr, 0);
                    status[i] = -1;
                }
            break;
        }
        if (waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

// Two copies converting picture and sound at once, while this process holds "AVMutex" all along: no
// copy waits for a lock of another.
TEST(SideBySide, CopiesOfTheProgramDoNotWaitForEachOthersLock)
{
    testsupport::TempDir dir;
    const std::string source = dir.file("clip.mp4");
    ASSERT_TRUE(testsupport::MakeClip(source, {.seconds = 3, .width = 320, .height = 240}));
    TAVMutexLock held;
    std::vector<pid_t> pids;
    const std::vector<std::string> outputs = {dir.file("one.mkv"), dir.file("two.mkv")};
    for (const std::string& output : outputs) {
        pids.push_back(
            clitest::Start({"convert", "--to", "Video-Matroska Video", "--output", output, source}, output + ".err"));
        ASSERT_GT(pids.back(), 0);
    }
    const std::vector<int> status = WaitAll(pids, std::chrono::seconds(300));
    for (size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(status[i], 0) << outputs[i] << " (-1: killed after waiting too long)";
        EXPECT_NEAR(ProbeDuration(outputs[i]), 3.0, 0.2) << outputs[i];
    }
}

class Jobs : public ::testing::Test {
protected:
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
    static json Job(const std::string& source, const std::string& target, const std::string& output,
                    bool checked = true)
    {
        return {{"version", 1}, {"source", source}, {"target", target}, {"output", output}, {"checked", checked}};
    }
    void WriteList(const std::vector<json>& jobs)
    {
        std::ofstream out(list);
        for (const json& job : jobs)
            out << job.dump() << "\n";
    }
    testsupport::TempDir dir;
    std::string list = dir.file("list.jsonl");
};

// Two jobs at once: the second starts before the first ends, and both outputs are whole.
TEST_F(Jobs, ConvertWithTwoJobsRunsThemTogether)
{
    const std::string a = Picture("a.mp4", 4), b = Picture("b.mp4", 3);
    auto r = clitest::Cli({"convert", "--jobs", "2", "--to", "Video-Matroska Video", a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(ProbeDuration(dir.file("a_(Movelta).mkv")), 4.0, 0.2);
    EXPECT_NEAR(ProbeDuration(dir.file("b_(Movelta).mkv")), 3.0, 0.2);
    const auto lines = ProgressLines(r.err);
    const auto [aFirst, aLast] = Span(lines, a);
    const auto [bFirst, bLast] = Span(lines, b);
    ASSERT_GE(aFirst, 0) << r.err;
    ASSERT_GE(bFirst, 0) << r.err;
    EXPECT_LT(bFirst, aLast) << r.err;
    EXPECT_EQ(lines.back().count, "[2/2]");

    // One at a time (the default) they follow each other.
    r = clitest::Cli({"convert", "--overwrite", "--to", "Video-Matroska Video", a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto one = ProgressLines(r.err);
    EXPECT_GT(Span(one, b).first, Span(one, a).second) << r.err;
    EXPECT_EQ(one.front().count, "[1/2]");
}

TEST_F(Jobs, WrongJobsValuesAreRefused)
{
    const std::string a = Sound("a.wav", 1);
    for (const char* wrong : {"0", "two", "-1"}) {
        auto r = clitest::Cli({"convert", "--jobs", wrong, "--to", "Audio-MP3 Audio", a});
        EXPECT_EQ(r.exitCode, 2) << wrong;
        EXPECT_NE(r.err.find("--jobs"), std::string::npos) << r.err;
    }
}

// Auto over a saved list: the sound-only jobs together, the job with picture alone.
TEST_F(Jobs, RunWithAutoPutsSoundOnlyJobsTogetherAndPictureJobsAlone)
{
    const std::string s1 = Sound("s1.wav", 30), s2 = Sound("s2.wav", 30), v = Picture("v.mp4", 3),
                      s3 = Sound("s3.wav", 30);
    WriteList({Job(s1, "Audio-MP3 Audio", dir.file("s1.mp3")), Job(s2, "Audio-MP3 Audio", dir.file("s2.mp3")),
               Job(v, "Video-Matroska Video", dir.file("v.mkv")), Job(s3, "Audio-MP3 Audio", dir.file("s3.mp3"))});
    auto r = clitest::Cli({"run", "--jobs", "auto", "--json", list});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* out : {"s1.mp3", "s2.mp3", "s3.mp3"})
        EXPECT_NEAR(ProbeDuration(dir.file(out)), 30.0, 0.2) << out;
    EXPECT_NEAR(ProbeDuration(dir.file("v.mkv")), 3.0, 0.2);
    const auto lines = ProgressLines(r.err);
    const auto [s1First, s1Last] = Span(lines, s1);
    const auto [s2First, s2Last] = Span(lines, s2);
    const auto [vFirst, vLast] = Span(lines, v);
    const auto [s3First, s3Last] = Span(lines, s3);
    ASSERT_TRUE(s1First >= 0 && s2First >= 0 && vFirst >= 0 && s3First >= 0) << r.err;
    if (CoreCount() >= 2) {
        EXPECT_LT(s2First, s1Last) << r.err;
    }
    EXPECT_GT(vFirst, std::max(s1Last, s2Last)) << r.err;
    EXPECT_GT(s3First, vLast) << r.err;
}

// A farm's machine takes one line: --count says how many, --job K converts the K-th checked job alone.
TEST_F(Jobs, RunJobConvertsExactlyThatJob)
{
    const std::string a = Sound("a.wav", 2), b = Sound("b.wav", 3), c = Sound("c.wav", 4);
    WriteList({Job(a, "Audio-MP3 Audio", dir.file("a.mp3")), Job(a, "Audio-MP3 Audio", dir.file("skip.mp3"), false),
               Job(b, "Audio-AC3 Dolby Audio", dir.file("b.ac3")), Job(c, "Audio-MP3 Audio", dir.file("c.mp3"))});
    auto r = clitest::Cli({"run", "--count", list});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");

    r = clitest::Cli({"run", "--job", "2", "--json", list});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json result = json::parse(r.out);
    EXPECT_EQ(result["source"], b);
    EXPECT_EQ(result["state"], "done");
    EXPECT_NEAR(ProbeDuration(dir.file("b.ac3")), 3.0, 0.1);
    EXPECT_EQ(testsupport::ProbeEntry(dir.file("b.ac3"), "stream=codec_name", "a:0"), "ac3");
    for (const char* other : {"a.mp3", "skip.mp3", "c.mp3"})
        EXPECT_FALSE(fs::exists(dir.file(other))) << other;

    r = clitest::Cli({"run", "--job", "3", list});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(ProbeDuration(dir.file("c.mp3")), 4.0, 0.1);
    EXPECT_FALSE(fs::exists(dir.file("skip.mp3")));

    for (const char* outside : {"0", "4"}) {
        r = clitest::Cli({"run", "--job", outside, list});
        EXPECT_EQ(r.exitCode, 2) << outside << ": " << r.err;
    }
    // A job that fails: its own exit status and result line.
    fs::remove(a);
    r = clitest::Cli({"run", "--job", "1", "--json", list});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(json::parse(r.out)["state"], "failed");
    EXPECT_FALSE(fs::exists(dir.file("a.mp3")));
}

// GNU parallel runs one job of the list per command, as the farm recipe does on many machines; a failed
// job is found in its job log and run again alone.
TEST_F(Jobs, GnuParallelConvertsEachJobOfAListAndRunsTheFailedOneAgain)
{
    if (testsupport::Run({"parallel", "--version"}).exitCode != 0)
        GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
    clitest::Cli({"profiles"});  // the test program's own settings folder, inherited by the commands
    const int seconds[] = {2, 3, 4, 5};
    std::vector<json> jobs;
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(i % 2 ? Sound("s" + std::to_string(i) + ".wav", seconds[i])
                                : Picture("p" + std::to_string(i) + ".mp4", seconds[i]));
        jobs.push_back(Job(sources.back(), i % 2 ? "Audio-MP3 Audio" : "Video-Matroska Video",
                           dir.file("out" + std::to_string(i + 1) + (i % 2 ? ".mp3" : ".mkv"))));
    }
    WriteList(jobs);
    const std::string hidden = sources[2] + ".away";
    fs::rename(sources[2], hidden);  // job 3 fails on the first run

    const std::string log = dir.file("joblog");
    auto count = clitest::Cli({"run", "--count", list});
    ASSERT_EQ(count.exitCode, 0) << count.err;
    std::vector<std::string> parallel = {"parallel",       "--will-cite", "--jobs", "2",     "--joblog", log,
                                         MOVELTA_CLI_PATH, "run",         list,     "--job", "{}",       ":::"};
    for (int k = 1; k <= std::stoi(count.out); ++k)
        parallel.push_back(std::to_string(k));
    auto r = testsupport::Run(parallel);
    EXPECT_EQ(r.exitCode, 1) << r.err;  // the number of failed jobs
    EXPECT_FALSE(fs::exists(dir.file("out3.mkv")));
    std::ifstream in(log);
    std::string line;
    std::vector<std::string> failed;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');)
            fields.push_back(field);
        ASSERT_GE(fields.size(), 9u) << line;
        if (fields[6] != "0")  // Exitval
            failed.push_back(fields[8].substr(fields[8].rfind(' ') + 1));
    }
    EXPECT_EQ(failed, std::vector<std::string>{"3"});

    fs::rename(hidden, sources[2]);
    parallel.insert(parallel.begin() + 1, "--retry-failed");
    parallel.resize(parallel.size() - 5);  // the job log names the commands to run again
    r = testsupport::Run(parallel);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (int i = 0; i < 4; ++i) {
        const std::string out = jobs[size_t(i)]["output"];
        EXPECT_NEAR(ProbeDuration(out), seconds[i], 0.2) << out;
        EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "a:0"), i % 2 ? "mp3" : "ac3") << out;
    }
}

}  // namespace
