// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/AVLib.h"
#include "ffmpeg/AVMutex.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records each message with its level; GetLogLevel reports level, which the tests lower to filter
// messages.
struct RecordingLogger : IAVLogger {
    int32_t level = AV_LOG_INFO;
    std::vector<std::pair<int, std::string>> lines;
    void Log(int32_t l, const std::string& text) override { lines.emplace_back(l, text); }
    int32_t GetLogLevel() override { return level; }
};

TEST(AVLib, LevelsMapInOrder)
{
    // Each level maps to the matching FFmpeg value in steps of 8, from AV_LOG_PANIC (0) to
    // AV_LOG_DEBUG (48).
    EXPECT_EQ(AVLogLevelToFFmpeg(llPanic), 0);
    EXPECT_EQ(AVLogLevelToFFmpeg(llFatal), 8);
    EXPECT_EQ(AVLogLevelToFFmpeg(llError), 16);
    EXPECT_EQ(AVLogLevelToFFmpeg(llWarning), 24);
    EXPECT_EQ(AVLogLevelToFFmpeg(llInfo), 32);
    EXPECT_EQ(AVLogLevelToFFmpeg(llVerbose), 40);
    EXPECT_EQ(AVLogLevelToFFmpeg(llDebug), 48);
    // An unknown level is clamped to debug.
    EXPECT_EQ(AVLogLevelToFFmpeg(TAVLogLevel(99)), 48);
}

TEST(AVLib, SecondLoadDoesNotInitialiseAgain)
{
    LoadAVLibraries();
    int n = AVLibrariesInitCount();
    LoadAVLibraries();
    // The count is unchanged after a second load, so set-up ran only once.
    EXPECT_EQ(AVLibrariesInitCount(), n);
    EXPECT_TRUE(AVLibrariesInitialized());
}

TEST(AVLib, LevelFilterAndRegisteredThreadOnly)
{
    LoadAVLibraries();
    RecordingLogger logger;
    // Error is 16; the warning at 24 is less severe, so it must be dropped.
    logger.level = AVLogLevelToFFmpeg(llError);
    {
        // The scope registers the logger for this thread while it is alive.
        TAVLoggerScope scope(&logger);
        av_log(nullptr, AV_LOG_WARNING, "warning %d\n", 1);
        av_log(nullptr, AV_LOG_ERROR, "error %d\n", 2);
    }
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].first, 16);
    EXPECT_EQ(logger.lines[0].second, "error 2\n");  // no prefix, line break kept
    // After unregistering nothing arrives; another thread's messages are dropped.
    av_log(nullptr, AV_LOG_ERROR, "late\n");
    TAVLoggerScope scope(&logger);
    // Registered again on this thread, but a message logged on another thread must still not
    // arrive.
    std::thread([] { av_log(nullptr, AV_LOG_ERROR, "other thread\n"); }).join();
    EXPECT_EQ(logger.lines.size(), 1u);
}

TEST(AVLib, LongLinesAreCutToTheBuffer)
{
    LoadAVLibraries();
    RecordingLogger logger;
    TAVLoggerScope scope(&logger);
    std::string big(5000, 'x');
    av_log(nullptr, AV_LOG_ERROR, "%s", big.c_str());
    ASSERT_EQ(logger.lines.size(), 1u);
    // 5000 characters are cut to one less than AVLogBufferSize.
    EXPECT_EQ(logger.lines[0].second.size(), size_t(AVLogBufferSize - 1));
}

TEST(AVMutex, IsRecursiveAndExcludesOtherThreads)
{
    std::atomic<int> inside{0}, maxInside{0};
    auto work = [&] {
        for (int i = 0; i < 200; i++) {
            TAVMutexLock a;
            // The second lock on the same thread must not deadlock, which shows the mutex is
            // recursive.
            TAVMutexLock b;  // nested on the same thread
            int now = ++inside;
            maxInside = std::max(maxInside.load(), now);
            --inside;
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    // Never more than one thread inside at once.
    EXPECT_EQ(maxInside.load(), 1);
}

TEST(AVMutex, HeldInAnotherProcessDoesNotHoldThisOneBack)
{
    // Another copy of the program holds the lock until we close the pipe.
    int ready[2], release[2];
    // ready carries the child's signal that it holds the lock; release lets the parent end the
    // child's wait.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child closes its copy of the write end, so its read returns at end of file once the
        // parent closes the last write end.
        close(release[1]);
        AVMutexAcquire();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);  // returns when the parent closes its end
        AVMutexRelease();
        // _exit leaves the child without running the test framework's exit handlers and static
        // destructors.
        _exit(0);
    }
    close(release[0]);
    char c;
    // Waits until the child really holds the lock.
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    // Taking it here (and setting the libraries up again, which takes it) does not wait for the other
    // process. Should it wait, the other process is ended so that this test fails instead of hanging.
    auto taken = std::async(std::launch::async, [] {
        TAVMutexLock lock;
        UnloadAVLibraries();
        LoadAVLibraries();
        return AVLibrariesInitialized();
    });
    // Bounded at 60 seconds, so a lock shared across processes gives a failure instead of a hang.
    const bool inTime = taken.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!inTime)
        kill(pid, SIGKILL);
    close(release[1]);
    int status = 0;
    // Reaps the child, so no zombie process is left.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(inTime) << "the lock held by another process held this one back";
    EXPECT_TRUE(taken.get());
    close(ready[0]);
    close(ready[1]);
}

TEST(AVMutex, SetUpDoneOnceDoesNotWaitForAHolderInThisProcess)
{
    // Set-up is done first, so the later call has nothing to do.
    LoadAVLibraries();
    std::promise<void> heldPromise, releasePromise;
    std::shared_future<void> releaseNow = releasePromise.get_future().share();
    std::thread holder([&] {
        // Holds the lock until told to let go.
        TAVMutexLock lock;
        heldPromise.set_value();
        releaseNow.wait();
    });
    // Waits until the holder has the lock before calling LoadAVLibraries.
    heldPromise.get_future().wait();
    // Done already: a converter's constructor returns at once.
    auto loaded = std::async(std::launch::async, [] { LoadAVLibraries(); });
    const bool inTime = loaded.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Released only after the wait, so the lock is held for the whole of the measurement.
    releasePromise.set_value();
    holder.join();
    EXPECT_TRUE(inTime) << "LoadAVLibraries waited for the lock although the libraries were set up";
    EXPECT_TRUE(AVLibrariesInitialized());
}

}  // namespace
