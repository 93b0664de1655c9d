// SPDX-License-Identifier: GPL-3.0-or-later
// Handing calls from worker threads to the application's main thread. A TAVMainThread queues calls
// for the main thread (Post, which returns at once) and runs a call there and waits for it
// (InvokeAndWait). Every call and its result pass through this file's own mutexes and condition
// variables, so the thread sanitizer sees the hand-off. The converter and the batch driver keep a
// TAVMainThreadInvoker, a handle to one; a Qt front end supplies one woken by its event loop
// (QtMainThreadInvoker), other front ends (tests) run a TAVMainThreadQueue on their main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TAVMainThread {
public:
    virtual ~TAVMainThread() = default;
    // Queues the call for the main thread and returns at once; calls run in the order they were
    // posted. Where no main thread takes calls any more (its queue closed), the call runs at once on
    // the calling thread.
    virtual void Post(std::function<void()> call) = 0;
    // True on the main thread (and where there is no main thread to hand calls to).
    virtual bool IsMainThread() const = 0;
    // Runs the call on the main thread and returns when it has run there (at once when called on
    // the main thread). An exception thrown by the call is passed back to the caller.
    void InvokeAndWait(const std::function<void()>& call);
};

// A handle to the main thread that the converter and the batch driver keep; empty: calls run where
// they are made. Calling it runs a call on the main thread and waits (InvokeAndWait).
class TAVMainThreadInvoker {
public:
    TAVMainThreadInvoker() = default;
    TAVMainThreadInvoker(std::nullptr_t) {}
    explicit TAVMainThreadInvoker(std::shared_ptr<TAVMainThread> main) : FMain(std::move(main)) {}

    explicit operator bool() const { return FMain != nullptr; }
    void operator()(const std::function<void()>& call) const
    {
        if (FMain)
            FMain->InvokeAndWait(call);
        else
            call();
    }
    void Post(std::function<void()> call) const
    {
        if (FMain)
            FMain->Post(std::move(call));
        else
            call();
    }

private:
    std::shared_ptr<TAVMainThread> FMain;
};

// A queue of calls that the main thread runs when it asks for them (ProcessPending, WaitAndProcess,
// RunUntil). The thread that creates the queue is its main thread.
class TAVMainThreadQueue : public TAVMainThread {
public:
    TAVMainThreadQueue();
    // Runs what is still waiting and closes the queue, so no worker stays blocked on a queue that is
    // gone; later calls run on their own threads.
    ~TAVMainThreadQueue() override;

    void Post(std::function<void()> call) override;
    bool IsMainThread() const override { return std::this_thread::get_id() == mainThread_; }

    // Runs every call posted so far (and those posted meanwhile); returns how many ran. Main thread only.
    int ProcessPending();
    // Waits up to timeout for a posted call, then runs what is pending. Main thread only.
    int WaitAndProcess(std::chrono::milliseconds timeout);
    // Processes posted calls until done() holds (checked after every batch and every timeout slice).
    void RunUntil(const std::function<bool()>& done, std::chrono::milliseconds slice = std::chrono::milliseconds(20));

    // A handle that does not own the queue: the queue must outlive it.
    TAVMainThreadInvoker Invoker();
    std::thread::id MainThreadId() const { return mainThread_; }

protected:
    // Called on the posting thread after a call was queued (under the queue's lock, so it must not
    // post): wakes the main thread's event loop where it does not wait on this queue itself.
    virtual void Wake() {}
    // Closes the queue (later calls run on their own threads) and runs what is pending; a subclass
    // whose Wake needs its own members calls it from its destructor.
    void Close();

private:
    std::thread::id mainThread_;
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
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
