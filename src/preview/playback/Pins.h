// SPDX-License-Identifier: GPL-3.0-or-later
// Pins of the playback graph. A source's output pin (TSourceStream) runs its own streaming thread that
// takes an empty sample from the allocator, fills it (FillBuffer) and delivers it to the connected
// input pin, which is a renderer's. Control: run and stop of the streaming loop, end of stream,
// begin and end of a flush, new segment, and a format switch while connected.
#pragma once

#include "preview/playback/MediaSample.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace playback {

// Events a filter reports to its graph.
// EC_READY: a paused renderer holds its first sample after a start or flush (or has reached the end of
// its stream); EC_READY_TIMEOUT: a renderer has held its first sample for a long while and the others
// still have none.
enum TGraphEvent { EC_COMPLETE = 1, EC_ERRORABORT = 3, EC_READY = 0x100, EC_READY_TIMEOUT = 0x101 };

class IGraphEventSink {
public:
    virtual ~IGraphEventSink() = default;
    virtual void NotifyEvent(int code, int64_t param1, void* sender) = 0;
};

// The receiving side of a connection (a renderer's pin).
class TInputPin {
public:
    virtual ~TInputPin() = default;
    // Accepts the type for a new connection or a format switch (S_OK), or refuses it.
    virtual HRESULT ReceiveConnection(const TMediaType& mt) = 0;
    virtual void Disconnect() = 0;
    virtual HRESULT NotifyAllocator(TMemAllocator* allocator, bool readOnly) { return S_OK; }
    // Takes a filled sample; may wait (presentation time, pause). S_FALSE or an error: the sender stops
    // its loop (stopped or flushing renderer).
    virtual HRESULT Receive(TMediaSample& sample) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(TReferenceTime start, TReferenceTime stop, double rate) = 0;
};

class TSourceStream {
public:
    TSourceStream(std::string pinName, std::string objectName);
    virtual ~TSourceStream();
    TSourceStream(const TSourceStream&) = delete;
    TSourceStream& operator=(const TSourceStream&) = delete;

    const std::string& Name() const { return pinName_; }
    const std::string& ObjectName() const { return objectName_; }
    void SetEventSink(IGraphEventSink* sink) { sink_ = sink; }

    // --- media type negotiation (override in the pin) ---
    virtual HRESULT GetMediaType(int position, TMediaType* mt) = 0;
    virtual HRESULT CheckMediaType(const TMediaType& mt);
    virtual HRESULT SetMediaType(const TMediaType& mt);
    virtual HRESULT DecideBufferSize(TMemAllocator& allocator, TAllocatorProperties& request) = 0;
    const TMediaType& CurrentMediaType() const { return mt_; }

    // Connects to a receiving pin with the first offered type both sides accept.
    HRESULT Connect(TInputPin* receiver);
    void Disconnect();
    bool IsConnected() const { return connected_.load() != nullptr; }
    TInputPin* ConnectedTo() const { return connected_.load(); }

    // Changes the format while connected: the receiver must accept the type (up to 10 tries, 100 ms
    // apart), then the allocator is set up again. May be called on another thread than the one that
    // connects and disconnects (a source's reader thread): a disconnection waits for it.
    HRESULT SwitchTo(const TMediaType& mt);

    // --- streaming thread ---
    // Commits the allocator and starts the thread, running the streaming loop.
    HRESULT Active();
    // Stops and ends the thread, decommits the allocator.
    HRESULT Inactive();
    bool ThreadExists() const { return thread_.joinable(); }
    // Stops the streaming loop (the thread waits); waits until the loop has left.
    HRESULT Stop();
    // Starts the streaming loop again (OnThreadStartPlay first).
    HRESULT Run();

    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(TReferenceTime start, TReferenceTime stop, double rate);

protected:
    virtual HRESULT FillBuffer(TMediaSample& sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    // The loop: fill and deliver until a stop request, end of stream (S_FALSE), an error, or a refused
    // delivery. A fill result of S_RETRY_LATER releases the sample and asks again.
    virtual HRESULT DoBufferProcessingLoop();
    // True when a stop or exit request waits.
    bool CheckRequest() const { return command_.load() != CmdNone; }
    void NotifyEvent(int code, int64_t param);
    TMemAllocator& Allocator() { return allocator_; }

    TMediaType mt_;

private:
    enum Command { CmdNone, CmdRun, CmdStop, CmdExit };
    void ThreadProc();
    void CallWorker(Command cmd);
    HRESULT SetUpAllocator();

    std::string pinName_;
    std::string objectName_;
    IGraphEventSink* sink_ = nullptr;
    // Written by Connect and Disconnect; read by the streaming thread and by SwitchTo on the source's
    // own threads. linkMutex_ keeps a switch and a disconnection apart.
    std::atomic<TInputPin*> connected_{nullptr};
    std::mutex linkMutex_;
    TMemAllocator allocator_;

    std::thread thread_;
    std::atomic<bool> streaming_{false};  // the streaming thread runs (read by SwitchTo)
    std::mutex cmdMutex_;
    std::condition_variable cmdCond_;
    std::atomic<int> command_{CmdNone};
    bool replied_ = false;
};

}  // namespace playback
