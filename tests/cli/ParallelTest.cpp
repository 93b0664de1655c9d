// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions side by side: copies of movelta-cli converting at the same time.
#include "CliSupport.h"

#include "ffmpeg/AVMutex.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace {

using testsupport::ProbeDuration;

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

}  // namespace
