// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's worker thread, its controls (pause, resume, stop), the admission semaphore,
// main-thread delivery of events, and the input reader threads of multi-input conversions.
#include "engine/AVConverter.h"
#include "engine/AVConverterEngine.h"
#include "engine/AVReadInputThread.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/threadmessage.h>
#include <libavutil/time.h>
}

#include <exception>

namespace {
// Each reader's queue holds at most 16 packet pointers; a reader that gets this far ahead of the
// loop waits for room, or gets EAGAIN when sending non-blocking.
constexpr int kReaderQueueSize = 16;
}

// Reads its file until an error or the end. Each packet is moved into a freshly allocated packet
// whose pointer goes through the queue, and the receiver then owns it. The code the loop ended
// with is handed to the receiver, so GetInputPacket returns it (for example AVERROR_EOF) once the
// queue is empty.
void TAVReadInputThread::Execute()
{
    // Non-blocking inputs start with non-blocking sends; the first full queue switches this reader
    // to waiting sends for the rest of its run.
    unsigned flags = file->non_blocking ? AV_THREAD_MESSAGE_NONBLOCK : 0;
    AVPacket* pkt = av_packet_alloc();
    int ret = pkt ? 0 : AVERROR(ENOMEM);
    while (ret >= 0) {
        ret = av_read_frame(file->ctx.get(), pkt);
        // The demuxer has nothing yet: sleep 10 ms and read again; ret is reset so the loop
        // condition still holds.
        if (ret == AVERROR(EAGAIN)) {
            av_usleep(10000);
            ret = 0;
            continue;
        }
        if (ret < 0)
            break;
        AVPacket* queued = av_packet_alloc();
        if (!queued) {
            ret = AVERROR(ENOMEM);
            break;
        }
        av_packet_move_ref(queued, pkt);
        ret = av_thread_message_queue_send(queue, &queued, flags);
        if (flags && ret == AVERROR(EAGAIN)) {
            // The queue is full: from now on wait for room.
            flags = 0;
            ret = av_thread_message_queue_send(queue, &queued, flags);
        }
        // A failed send (for example after DoLoopEnd has set the send error) frees the packet
        // here, and the negative ret ends the loop.
        if (ret < 0)
            av_packet_free(&queued);
    }
    av_packet_free(&pkt);
    av_thread_message_queue_set_err_recv(queue, ret);
}

void TAVConverter::DoLoopStart()
{
    // Reader threads are used only for two or more inputs; a single input is read directly by
    // GetInputPacket.
    if (!FSession || FSession->input_files.size() < 2)
        return;
    // All queues are allocated before any thread starts, and FReaders is set only after every
    // thread runs, so ReaderThreadsRunning stays false until then.
    auto readers = std::make_unique<TReaders>();
    for (auto& f : FSession->input_files) {
        auto r = std::make_unique<TAVReadInputThread>();
        r->file = f.get();
        if (av_thread_message_queue_alloc(&r->queue, kReaderQueueSize, sizeof(AVPacket*)) < 0)
            throw TAVConvertError("cannot allocate memory for the input queue");
        readers->threads.push_back(std::move(r));
    }
    for (auto& r : readers->threads)
        r->thread = std::thread([p = r.get()] { p->Execute(); });
    FReaders = std::move(readers);
}

// For each reader, the send error makes any current or later send fail, so the reader leaves its
// loop and sets the receive error. The blocking receive loop frees every queued packet and returns
// only once that has happened. Only then is the thread joined and the queue freed.
void TAVConverter::DoLoopEnd()
{
    if (!FReaders)
        return;
    for (auto& r : FReaders->threads) {
        av_thread_message_queue_set_err_send(r->queue, AVERROR_EOF);
        AVPacket* pkt = nullptr;
        while (av_thread_message_queue_recv(r->queue, &pkt, 0) >= 0)
            av_packet_free(&pkt);
        if (r->thread.joinable())
            r->thread.join();
        av_thread_message_queue_free(&r->queue);
    }
    FReaders.reset();
}

// With readers, the packet comes from the queue of this file's reader. For a non-blocking file an
// empty queue returns AVERROR(EAGAIN); after the reader's end, the code it ended with is returned.
int TAVConverter::GetInputPacket(avconv::InputFile& file, AVPacket* pkt)
{
    if (!FReaders)
        return av_read_frame(file.ctx.get(), pkt);
    for (auto& r : FReaders->threads) {
        if (r->file != &file)
            continue;
        AVPacket* queued = nullptr;
        int ret = av_thread_message_queue_recv(r->queue, &queued, file.non_blocking ? AV_THREAD_MESSAGE_NONBLOCK : 0);
        if (ret < 0)
            return ret;
        av_packet_move_ref(pkt, queued);
        av_packet_free(&queued);
        return 0;
    }
    // A file with no reader of its own is read directly.
    return av_read_frame(file.ctx.get(), pkt);
}

bool TAVConverter::ReaderThreadsRunning() const
{
    return FReaders != nullptr;
}

bool TAVConverter::HandsToMain() const
{
    return FInvoker && !FOptions.Synchronous && std::this_thread::get_id() == FWorkerId;
}

// On the main thread, with Synchronous set or without an invoker, the call runs right here on the
// calling thread.
void TAVConverter::CallMain(const std::function<void()>& call)
{
    if (HandsToMain())
        FInvoker(call);
    else
        call();
}

// State and generation are set under the lock before the worker exists, so State() reads csRunning
// at once. Example: a handler of run 1 calls Convert, making generation 2. Run 2's thread joins
// run 1's thread first, and run 1's Execute, seeing generation 2, leaves the state alone.
void TAVConverter::Convert(TAVSemaphore* ASem)
{
    std::thread previous;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(FStateLock);
        FSem = ASem;
        FSemHeld = false;
        FStopRequested = false;
        FState = csRunning;
        generation = ++FGeneration;
        previous = std::move(FThread);
    }
    FThread = std::thread([this, generation, previous = std::move(previous)]() mutable {
        // A run started from a handler of the previous one begins when that one has ended.
        if (previous.joinable())
            previous.join();
        Execute(generation);
    });
}

// Only a running conversion pauses; a worker still waiting for admission (csWaiting) is not
// affected. The freed slot lets another converter waiting on the same semaphore run.
void TAVConverter::Pause()
{
    std::lock_guard<std::mutex> lock(FStateLock);
    if (FState != csRunning)
        return;
    FState = csPaused;
    ReleaseAdmission();
    FStateChanged.notify_all();
}

void TAVConverter::Resume()
{
    std::lock_guard<std::mutex> lock(FStateLock);
    if (FState != csPaused)
        return;
    FState = csRunning;
    FStateChanged.notify_all();
}

// In csNone or csWaiting nothing changes but the notification.
void TAVConverter::Stop()
{
    std::lock_guard<std::mutex> lock(FStateLock);
    if (FState == csRunning) {
        FState = csStopped;
        FStopRequested = true;
    } else if (FState == csPaused) {
        FState = csStopped;
        FStopRequested = true;
        FSem = nullptr;  // its slot was given back by Pause
    }
    FStateChanged.notify_all();
}

// Each pass takes whatever FThread holds. A run chained from a handler puts a new thread there, so
// the loop goes on until none is left.
void TAVConverter::WaitFor()
{
    // Later runs may be chained from handlers; wait until no worker is left.
    for (;;) {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(FStateLock);
            t = std::move(FThread);
        }
        if (!t.joinable())
            return;
        // The worker itself, for example through a handler run directly on it, cannot join its own
        // thread.
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();  // waiting for oneself would never end
            return;
        }
        t.join();
    }
}

// The caller holds FStateLock. FSemHeld keeps the slot from being released twice, for example once
// by Pause and again when Execute ends.
void TAVConverter::ReleaseAdmission()
{
    if (FSem && FSemHeld) {
        FSem->Release();
        FSemHeld = false;
    }
}

TAVConvertState TAVConverter::WaitWhilePaused()
{
    std::unique_lock<std::mutex> lock(FStateLock);
    if (FState == csPaused) {
        FStateChanged.wait(lock, [&] { return FState != csPaused; });
        // A slot is taken again only after a resume. After a Stop while paused, FSem is null, so
        // nothing is acquired.
        if (FState == csRunning && FSem && !FSemHeld) {
            TAVSemaphore* sem = FSem;
            // The lock is dropped while waiting for a slot so that Pause and Stop are not blocked
            // meanwhile.
            lock.unlock();
            sem->Acquire();
            lock.lock();
            FSemHeld = true;
        }
    }
    return FState;
}

void TAVConverter::Execute(uint64_t generation)
{
    // Records the worker's id, which HandsToMain compares against.
    FWorkerId = std::this_thread::get_id();
    TAVLoggerScope logger(this);
    bool ok = false;
    try {
        if (InputFiles.Empty())
            throw TAVConvertError("At least one input file must be specified");
        TAVSemaphore* sem;
        {
            std::lock_guard<std::mutex> lock(FStateLock);
            sem = FSem;
            if (sem)
                FState = csWaiting;
        }
        if (sem) {
            sem->Acquire();
            std::lock_guard<std::mutex> lock(FStateLock);
            FSemHeld = true;
            // Only csWaiting becomes csRunning; a state set while the worker waited is kept.
            if (FState == csWaiting)
                FState = csRunning;
        }
        ConvertSync();
        ok = true;
    } catch (const std::exception& e) {
        DoError(e.what());
    } catch (...) {
        DoError("Unknown error");
    }
    // After a stop, no OnComplete; OnStopped was already delivered by DoStep.
    if (ok && FState != csStopped)
        DoComplete();
    std::lock_guard<std::mutex> lock(FStateLock);
    // The admission slot goes back on every end, failures included.
    ReleaseAdmission();
    // A run chained from a handler has already set its own state.
    if (FGeneration == generation)
        FState = csNone;
}
