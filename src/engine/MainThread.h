// SPDX-License-Identifier: GPL-3.0-or-later
// Handing calls from a worker thread to the application's main thread and waiting for them.
// The converter takes an invoker; a Qt front end supplies one built on a blocking queued call,
// other front ends (command line, tests) run a TAVMainThreadQueue on their main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs the call on the main thread and returns when it has run there.
using TAVMainThreadInvoker = std::function<void(const std::function<void()>&)>;

class TAVMainThreadQueue {
public:
    // The thread that creates the queue is its main thread.
    TAVMainThreadQueue();
    ~TAVMainThreadQueue();

    // Posts the call and waits until the main thread has run it (runs it at once when called on
    // the main thread itself). An exception thrown by the call is passed back to the caller.
    void InvokeAndWait(const std::function<void()>& call);
    // Runs every call posted so far; returns how many ran. Main thread only.
    int ProcessPending();
    // Waits up to timeout for a posted call, then runs what is pending. Main thread only.
    int WaitAndProcess(std::chrono::milliseconds timeout);
    // Processes posted calls until done() holds (checked after every batch and every timeout slice).
    void RunUntil(const std::function<bool()>& done, std::chrono::milliseconds slice = std::chrono::milliseconds(20));

    TAVMainThreadInvoker Invoker();
    std::thread::id MainThreadId() const { return mainThread_; }

private:
    struct Call;
    std::thread::id mainThread_;
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::shared_ptr<Call>> calls_;
    bool closing_ = false;
};

// A counting semaphore that limits how many conversions run at once.
class TAVSemaphore {
public:
    explicit TAVSemaphore(int count) : count_(count) {}
    void Acquire();
    bool TryAcquire();
    void Release();
    int Available();

private:
    std::mutex lock_;
    std::condition_variable cond_;
    int count_;
};
