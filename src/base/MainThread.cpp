// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/MainThread.h"

#include <exception>

void TAVMainThread::InvokeAndWait(const std::function<void()>& call)
{
    if (IsMainThread()) {
        call();
        return;
    }
    struct Waiter {
        std::mutex lock;
        std::condition_variable ran;
        bool done = false;
        std::exception_ptr error;
    };
    auto waiter = std::make_shared<Waiter>();
    Post([waiter, &call] {
        std::exception_ptr error;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(waiter->lock);
        waiter->error = std::move(error);
        waiter->done = true;
        waiter->ran.notify_all();
    });
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(waiter->lock);
        waiter->ran.wait(lock, [&] { return waiter->done; });
        // The exception moves to this thread whole: the main thread, which may drop its copy of the
        // waiter later, keeps no reference to it (the count inside the C++ runtime is not visible to
        // the thread sanitizer, which would take the last release there for a race).
        error = std::move(waiter->error);
    }
    if (error)
        std::rethrow_exception(error);
}

TAVMainThreadQueue::TAVMainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

TAVMainThreadQueue::~TAVMainThreadQueue()
{
    Close();
}

void TAVMainThreadQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        closing_ = true;
    }
    ProcessPending();
}

void TAVMainThreadQueue::Post(std::function<void()> call)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!closing_) {
            calls_.push_back(std::move(call));
            posted_.notify_all();
            Wake();  // under the lock: Close cannot come between
            return;
        }
    }
    call();
}

int TAVMainThreadQueue::ProcessPending()
{
    int ran = 0;
    std::unique_lock<std::mutex> lock(lock_);
    while (!calls_.empty()) {
        std::function<void()> call = std::move(calls_.front());
        calls_.pop_front();
        lock.unlock();
        call();  // InvokeAndWait's calls catch their own exceptions; posted calls must not throw
        call = nullptr;
        ++ran;
        lock.lock();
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
    ProcessPending();
}

TAVMainThreadInvoker TAVMainThreadQueue::Invoker()
{
    // Shares no ownership: the queue is the caller's object.
    return TAVMainThreadInvoker(std::shared_ptr<TAVMainThread>(std::shared_ptr<TAVMainThread>(), this));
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
    cond_.notify_one();
}

int TAVSemaphore::Available()
{
    std::lock_guard<std::mutex> lock(lock_);
    return count_;
}
