// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MainThread.h"

#include <exception>

// Shared between the posting thread, which waits on done, and the main thread that runs it, so it
// lives until both have finished with it.
struct TAVMainThreadQueue::Call {
    std::function<void()> fn;
    bool done = false;
    std::exception_ptr error;
};

TAVMainThreadQueue::TAVMainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

TAVMainThreadQueue::~TAVMainThreadQueue()
{
    // Run what is still waiting, so no worker stays blocked on a queue that is gone.
    {
        std::lock_guard<std::mutex> lock(lock_);
        // From here on, InvokeAndWait runs calls on the caller's own thread instead of queueing
        // them.
        closing_ = true;
    }
    ProcessPending();
}

void TAVMainThreadQueue::InvokeAndWait(const std::function<void()>& fn)
{
    // Only the main thread drains the queue, so posting from it would wait forever.
    if (std::this_thread::get_id() == mainThread_) {
        fn();
        return;
    }
    auto call = std::make_shared<Call>();
    call->fn = fn;
    std::unique_lock<std::mutex> lock(lock_);
    if (closing_) {
        lock.unlock();
        fn();
        return;
    }
    calls_.push_back(call);
    // One condition variable serves both directions: it wakes WaitAndProcess now and this poster
    // later, hence notify_all.
    posted_.notify_all();
    posted_.wait(lock, [&] { return call->done; });
    if (call->error)
        std::rethrow_exception(call->error);
}

int TAVMainThreadQueue::ProcessPending()
{
    int ran = 0;
    std::unique_lock<std::mutex> lock(lock_);
    while (!calls_.empty()) {
        auto call = calls_.front();
        calls_.pop_front();
        // Unlocked while the call runs, so other threads can post, and the call itself can use the
        // queue.
        lock.unlock();
        try {
            call->fn();
        } catch (...) {
            call->error = std::current_exception();
        }
        lock.lock();
        // Set under the lock, so the waiter's predicate cannot miss it between its check and its
        // wait.
        call->done = true;
        posted_.notify_all();
        ++ran;
    }
    return ran;
}

int TAVMainThreadQueue::WaitAndProcess(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        posted_.wait_for(lock, timeout, [&] { return !calls_.empty(); });
    }
    return ProcessPending();
}

void TAVMainThreadQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds slice)
{
    while (!done())
        WaitAndProcess(slice);
    // A last drain after done() holds, so calls posted during the final slice are not left
    // waiting.
    ProcessPending();
}

TAVMainThreadInvoker TAVMainThreadQueue::Invoker()
{
    // Captures this, so the invoker must not outlive the queue.
    return [this](const std::function<void()>& fn) { InvokeAndWait(fn); };
}

void TAVSemaphore::Acquire()
{
    std::unique_lock<std::mutex> lock(lock_);
    cond_.wait(lock, [&] { return count_ > 0; });
    --count_;
}

bool TAVSemaphore::TryAcquire()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (count_ <= 0)
        return false;
    --count_;
    return true;
}

void TAVSemaphore::Release()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++count_;
    }
    // Notified after the lock is released, so the woken waiter does not block on it again.
    cond_.notify_one();
}

int TAVSemaphore::Available()
{
    std::lock_guard<std::mutex> lock(lock_);
    return count_;
}
