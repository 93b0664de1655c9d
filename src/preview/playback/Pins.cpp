// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/Pins.h"

namespace playback {

TSourceStream::TSourceStream(std::string pinName, std::string objectName)
    : pinName_(std::move(pinName)), objectName_(std::move(objectName))
{}

// Stops and joins the streaming thread so it never runs on after the pin is gone.
TSourceStream::~TSourceStream()
{
    Inactive();
}

// Accepts only a type whose major type and subtype equal the pin's first offered type (index 0).
// Format blocks are not compared.
HRESULT TSourceStream::CheckMediaType(const TMediaType& mt)
{
    TMediaType offered;
    if (GetMediaType(0, &offered) != S_OK)
        return E_INVALIDARG;
    return offered.majortype == mt.majortype && offered.subtype == mt.subtype ? S_OK : E_INVALIDARG;
}

HRESULT TSourceStream::SetMediaType(const TMediaType& mt)
{
    mt_ = mt;
    return S_OK;
}

// DecideBufferSize starts from the allocator's current properties. Without a receiver there is
// nobody to notify, so the result is S_OK.
HRESULT TSourceStream::SetUpAllocator()
{
    TAllocatorProperties request = allocator_.GetProperties();
    HRESULT hr = DecideBufferSize(allocator_, request);
    if (Failed(hr))
        return hr;
    TInputPin* receiver = connected_.load();
    return receiver ? receiver->NotifyAllocator(&allocator_, false) : S_OK;
}

// Offered types are tried in index order until the receiver returns exactly S_OK. A receiver
// answer of S_FALSE is not a failure, so it ends as VFW_E_TYPE_NOT_ACCEPTED.
HRESULT TSourceStream::Connect(TInputPin* receiver)
{
    if (!receiver)
        return E_POINTER;
    if (connected_)
        Disconnect();
    TMediaType mt;
    HRESULT last = VFW_E_TYPE_NOT_ACCEPTED;
    for (int i = 0; GetMediaType(i, &mt) == S_OK; ++i) {
        if (CheckMediaType(mt) != S_OK)
            continue;
        last = receiver->ReceiveConnection(mt);
        if (last != S_OK)
            continue;
        // Set before SetUpAllocator, which reads connected_ to hand the allocator to the receiver.
        // On failure both sides are unlinked again.
        connected_ = receiver;
        HRESULT hr = SetMediaType(mt);
        if (Succeeded(hr))
            hr = SetUpAllocator();
        if (Failed(hr)) {
            receiver->Disconnect();
            connected_ = nullptr;
            return hr;
        }
        return S_OK;
    }
    return Failed(last) ? last : VFW_E_TYPE_NOT_ACCEPTED;
}

void TSourceStream::Disconnect()
{
    // The streaming thread is joined before the receiver is dropped, so it cannot deliver to a pin
    // that is being disconnected.
    Inactive();
    // A format switch under way on another thread ends first.
    std::lock_guard lock(linkMutex_);
    if (TInputPin* receiver = connected_.exchange(nullptr))
        receiver->Disconnect();
}

HRESULT TSourceStream::SwitchTo(const TMediaType& mt)
{
    std::lock_guard lock(linkMutex_);
    TInputPin* receiver = connected_.load();
    if (!receiver)
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = receiver->ReceiveConnection(mt);
    // The receiver gets up to 10 attempts, 100 ms apart, so this waits about 0.9 s at most before
    // giving up with its last answer.
    for (int i = 1; i < 10 && hr != S_OK; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hr = receiver->ReceiveConnection(mt);
    }
    if (hr != S_OK)
        return hr;
    hr = SetMediaType(mt);
    if (Failed(hr))
        return hr;
    // Decommit makes the loop's GetBuffer return null, and the loop then sleeps 5 ms and retries.
    // Samples of the old size still out are freed when they come back. The new pool is committed
    // only while streaming.
    bool wasCommitted = streaming_.load();
    allocator_.Decommit();
    hr = SetUpAllocator();
    if (wasCommitted)
        allocator_.Commit();
    return hr;
}

HRESULT TSourceStream::Active()
{
    if (!connected_)
        return S_OK;  // an unconnected pin stays idle
    if (thread_.joinable())
        return S_OK;
    // Committed before the thread starts so its first GetBuffer finds samples. Run then blocks
    // until the worker has taken CmdRun.
    HRESULT hr = allocator_.Commit();
    if (Failed(hr))
        return hr;
    command_ = CmdNone;
    thread_ = std::thread(&TSourceStream::ThreadProc, this);
    streaming_ = true;
    return Run();
}

HRESULT TSourceStream::Inactive()
{
    if (!thread_.joinable())
        return S_OK;
    // Decommit comes before CmdExit so a worker blocked in GetBuffer wakes and can take the exit
    // command.
    streaming_ = false;
    allocator_.Decommit();
    CallWorker(CmdExit);
    thread_.join();
    return S_OK;
}

HRESULT TSourceStream::Stop()
{
    if (thread_.joinable())
        CallWorker(CmdStop);
    return S_OK;
}

HRESULT TSourceStream::Run()
{
    if (thread_.joinable())
        CallWorker(CmdRun);
    return S_OK;
}

// Returns once the worker has taken the command (replied_), not once it has carried it out.
void TSourceStream::CallWorker(Command cmd)
{
    std::unique_lock lock(cmdMutex_);
    command_ = cmd;
    replied_ = false;
    cmdCond_.notify_all();
    cmdCond_.wait(lock, [&] { return replied_; });
}

void TSourceStream::ThreadProc()
{
    OnThreadCreate();
    for (;;) {
        Command cmd;
        {
            std::unique_lock lock(cmdMutex_);
            // CmdStop only returns the worker to this wait. CmdRun streams until a request arrives
            // or the stream ends.
            cmdCond_.wait(lock, [&] { return command_.load() != CmdNone; });
            cmd = Command(command_.exchange(CmdNone));
            replied_ = true;
            cmdCond_.notify_all();
        }
        if (cmd == CmdExit)
            break;
        if (cmd == CmdRun) {
            OnThreadStartPlay();
            DoBufferProcessingLoop();
        }
    }
    OnThreadDestroy();
}

HRESULT TSourceStream::DoBufferProcessingLoop()
{
    while (!CheckRequest()) {
        TMediaSample* sample = allocator_.GetBuffer();
        if (!sample) {
            // Decommitted: either stopping (a request follows at once) or a format switch in progress.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // A format change asked for by the renderer rides on the sample; none here.
        HRESULT hr = FillBuffer(*sample);
        if (hr == S_OK) {
            TInputPin* receiver = connected_.load();
            hr = receiver ? receiver->Receive(*sample) : S_FALSE;
            // Released only after Receive returns, because the renderer reads the sample, possibly
            // borrowed memory, during the call.
            allocator_.ReleaseBuffer(sample);
            if (hr != S_OK)
                return S_OK;  // the renderer refuses (flushing or stopped): wait for the next command
        } else if (hr == S_RETRY_LATER) {
            allocator_.ReleaseBuffer(sample);
        } else if (hr == S_FALSE) {
            allocator_.ReleaseBuffer(sample);
            DeliverEndOfStream();
            return S_OK;
        } else {
            allocator_.ReleaseBuffer(sample);
            DeliverEndOfStream();
            NotifyEvent(EC_ERRORABORT, hr);
            return hr;
        }
    }
    return S_OK;
}

void TSourceStream::NotifyEvent(int code, int64_t param)
{
    // Events are raised with the pin as sender. Without a sink they are dropped.
    if (sink_)
        sink_->NotifyEvent(code, param, this);
}

HRESULT TSourceStream::DeliverEndOfStream()
{
    TInputPin* receiver = connected_.load();
    // Each Deliver helper reports VFW_E_NOT_CONNECTED when no receiver is linked.
    return receiver ? receiver->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT TSourceStream::DeliverBeginFlush()
{
    TInputPin* receiver = connected_.load();
    return receiver ? receiver->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT TSourceStream::DeliverEndFlush()
{
    TInputPin* receiver = connected_.load();
    return receiver ? receiver->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT TSourceStream::DeliverNewSegment(TReferenceTime start, TReferenceTime stop, double rate)
{
    TInputPin* receiver = connected_.load();
    return receiver ? receiver->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

}  // namespace playback
