// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/Renderers.h"

#include <algorithm>
#include <chrono>

namespace playback {

namespace {
// A picture is late when the stream time has passed its stop time by more than this.
constexpr TReferenceTime LateTolerance = 20 * 10'000;
}  // namespace

TBaseRenderer::TBaseRenderer(std::string name) : name_(std::move(name)) {}

void TBaseRenderer::SetClock(TReferenceClock* clock)
{
    std::lock_guard lock(mutex_);
    clock_ = clock;
}

// Sets start and state under the lock. A stream that ended while paused is reported complete here,
// once; the sink is told after the lock is released, because the graph may call back into the
// renderer.
void TBaseRenderer::Run(TReferenceTime start)
{
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
        start_ = start;
        state_ = TFilterState::Running;
        // TakeCompleteLocked also checks for a sink, so sink_ is non-null whenever complete is
        // true.
        complete = eos_ && TakeCompleteLocked();
        cond_.notify_all();
        OnStateChanged(state_);
    }
    if (complete)
        sink_->NotifyEvent(EC_COMPLETE, 0, this);
}

// Only coming from Stopped clears the preroll and end-of-stream flags. Pausing a running renderer
// keeps prerolled_ set, so its next sample is held without a second EC_READY.
void TBaseRenderer::Pause()
{
    std::lock_guard lock(mutex_);
    if (state_ == TFilterState::Stopped) {
        prerolled_ = readyTimeoutSent_ = false;
        eos_ = completeSent_ = false;
    }
    state_ = TFilterState::Paused;
    cond_.notify_all();
    OnStateChanged(state_);
}

void TBaseRenderer::Stop()
{
    std::lock_guard lock(mutex_);
    state_ = TFilterState::Stopped;
    prerolled_ = readyTimeoutSent_ = false;
    steps_ = 0;
    havePresented_ = haveReceived_ = false;
    cond_.notify_all();
    OnStateChanged(state_);
}

TFilterState TBaseRenderer::State() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

// Each granted step lets one held sample through Receive, which takes it back; two calls before
// any sample arrives let two samples through.
bool TBaseRenderer::Step()
{
    std::lock_guard lock(mutex_);
    if (state_ != TFilterState::Paused || !connected_)
        return false;
    ++steps_;
    cond_.notify_all();
    return true;
}

bool TBaseRenderer::LastPresented(TReferenceTime& start) const
{
    std::lock_guard lock(mutex_);
    start = lastPresented_;
    return havePresented_;
}

bool TBaseRenderer::IsConnected() const
{
    std::lock_guard lock(mutex_);
    return connected_;
}

TMediaType TBaseRenderer::ConnectedType() const
{
    std::lock_guard lock(mutex_);
    return mt_;
}

bool TBaseRenderer::EndOfStreamReached() const
{
    std::lock_guard lock(mutex_);
    return eos_;
}

// Example: a paused renderer that has presented its first sample gives true; one that got only an
// end of stream also gives true.
bool TBaseRenderer::Ready() const
{
    std::lock_guard lock(mutex_);
    return (prerolled_ && havePresented_) || eos_;
}

// A success code other than S_OK from CheckMediaType becomes VFW_E_TYPE_NOT_ACCEPTED, so the
// caller always sees a failure; failure codes pass through. Also serves a format switch, replacing
// mt_.
HRESULT TBaseRenderer::ReceiveConnection(const TMediaType& mt)
{
    std::lock_guard lock(mutex_);
    HRESULT hr = CheckMediaType(mt);
    if (hr != S_OK)
        return Failed(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    mt_ = mt;
    connected_ = true;
    return S_OK;
}

void TBaseRenderer::Disconnect()
{
    std::lock_guard lock(mutex_);
    connected_ = false;
    mt_ = TMediaType();
}

// Caller holds mutex_. Example: start_ 5,000,000 and clock 5,400,000 give 400,000, which is 40 ms
// of stream time.
TReferenceTime TBaseRenderer::StreamTimeLocked() const
{
    if (state_ != TFilterState::Running || !clock_)
        return 0;
    return clock_->GetTime() - start_;
}

// Wakes on a state change, step or flush, or after ms; a wake may be spurious, so the caller
// re-checks its own condition.
bool TBaseRenderer::WaitFor(std::unique_lock<std::mutex>& lock, int ms)
{
    cond_.wait_for(lock, std::chrono::milliseconds(ms));
    return Accepting();
}

HRESULT TBaseRenderer::Receive(TMediaSample& sample)
{
    std::unique_lock lock(mutex_);
    if (!Accepting() || !connected_)
        return S_FALSE;
    // A new sample means the stream goes on, so an earlier end of stream no longer counts for
    // Ready.
    eos_ = false;
    TReferenceTime start = 0, stop = 0;
    const bool timed = sample.GetTime(start, stop);
    // A repeat of the sample received last (a source with nothing new yet) changes nothing.
    if (timed && haveReceived_ && start == lastReceived_ && !sample.IsDiscontinuity())
        return S_OK;
    // Only timed samples are remembered, so an untimed sample never counts as a repeat.
    haveReceived_ = timed;
    lastReceived_ = start;
    bool announceReady = false;
    // Each pass re-checks the state, since the waits release the lock and Run, Pause, Stop, Step
    // or BeginFlush may change it meanwhile.
    for (;;) {
        if (!Accepting())
            return S_FALSE;
        if (state_ == TFilterState::Paused) {
            // Paused: the first sample after a start or flush passes at once and is announced with
            // EC_READY; later ones pass only by using up a step.
            if (!prerolled_ || steps_ > 0) {
                if (prerolled_)
                    --steps_;
                else
                    announceReady = true;
                prerolled_ = true;
                break;
            }
            // Held with the first sample: if the graph is still waiting for another renderer after a
            // long while, it is told once (a stream that never delivers must not keep the clock still).
            if (readyTimeoutSent_ || !sink_) {
                // After the timeout was sent, or with no sink, waits without limit for a state
                // change or step.
                cond_.wait(lock);
                continue;
            }
            // An early wake or a changed state just loops; the next pass starts a full
            // ReadyTimeoutMs wait again.
            if (cond_.wait_for(lock, std::chrono::milliseconds(ReadyTimeoutMs)) == std::cv_status::timeout &&
                state_ == TFilterState::Paused && !flushing_ && !readyTimeoutSent_) {
                readyTimeoutSent_ = true;
                // Unlocked during the call so the graph can call back into the renderer.
                lock.unlock();
                sink_->NotifyEvent(EC_READY_TIMEOUT, 0, this);
                lock.lock();
            }
            continue;
        }
        // Running: an untimed sample, or no clock, is presented at once.
        if (!timed || !clock_)
            break;
        // Lead moves the clock forward so a sample is taken early; with Lead 0 and start 1,000,000
        // it waits until stream time reaches 1,000,000.
        const TReferenceTime now = StreamTimeLocked() + Lead();
        if (now >= start) {
            // The first picture after a start or a seek is shown however late it comes (a busy machine
            // would otherwise drop every picture until the decoder catches up with the clock, or all of
            // them up to the end after a seek near it).
            if (DropLate() && havePresented_ && now > std::max(stop, start) + LateTolerance) {
                // Example: stop 400,000 and now 700,000; 700,000 exceeds 400,000 + 200,000, so the
                // picture is dropped, and S_OK lets the source carry on.
                ++stats_.dropped;
                return S_OK;
            }
            stats_.maxLateness = std::max(stats_.maxLateness, now - start);
            break;
        }
        // Waits at most 10 ms (100,000 units, /10 gives microseconds) and at least 100 µs; 30 ms
        // ahead waits 10 ms and re-reads the clock, so a pause, seek or flush is seen soon.
        const TReferenceTime wait = std::min<TReferenceTime>(start - now, 10 * 10'000);
        cond_.wait_for(lock, std::chrono::microseconds(std::max<TReferenceTime>(wait / 10, 100)));
    }
    // Set in a running graph too, so a later Pause holds the next sample instead of prerolling
    // again.
    prerolled_ = true;
    // RenderSample may release and retake the lock; any result but S_OK leaves the statistics and
    // last-presented time untouched.
    HRESULT hr = RenderSample(sample, lock);
    if (hr != S_OK)
        return hr;
    ++stats_.presented;
    stats_.bytes += sample.GetActualDataLength();
    lastPresented_ = start;
    havePresented_ = true;
    // Called with the lock held, so the callback must not call the renderer's locking methods.
    if (onPresented_)
        onPresented_(sample, StreamTimeLocked());
    if (announceReady && sink_) {
        // The graph is told without the renderer's lock held (it may start the clock and run us).
        lock.unlock();
        sink_->NotifyEvent(EC_READY, 0, this);
    }
    return S_OK;
}

bool TBaseRenderer::TakeCompleteLocked()
{
    if (completeSent_ || !sink_)
        return false;
    completeSent_ = true;
    return true;
}

// Refused while flushing or stopped. Running: EC_COMPLETE goes out once per stream. Paused:
// EC_READY goes out on each call, so a stream that ends before any sample still lets the clock
// start.
HRESULT TBaseRenderer::EndOfStream()
{
    bool complete = false, ready = false;
    {
        std::lock_guard lock(mutex_);
        if (flushing_ || state_ == TFilterState::Stopped)
            return S_FALSE;
        eos_ = true;
        complete = state_ == TFilterState::Running && TakeCompleteLocked();
        ready = state_ == TFilterState::Paused && sink_;
    }
    // The graph is told without the renderer's lock held.
    if (complete)
        sink_->NotifyEvent(EC_COMPLETE, 0, this);
    if (ready)
        sink_->NotifyEvent(EC_READY, 0, this);
    return S_OK;
}

// Wakes a waiting Receive, which then sees flushing_ and returns S_FALSE, ending the source's
// loop; OnFlush runs with the lock held.
HRESULT TBaseRenderer::BeginFlush()
{
    std::lock_guard lock(mutex_);
    flushing_ = true;
    cond_.notify_all();
    OnFlush();
    return S_OK;
}

// Resets as for a fresh start: the next sample prerolls and is announced again, and the repeat
// check starts over.
HRESULT TBaseRenderer::EndFlush()
{
    std::lock_guard lock(mutex_);
    flushing_ = false;
    prerolled_ = readyTimeoutSent_ = false;
    steps_ = 0;
    eos_ = completeSent_ = false;
    havePresented_ = haveReceived_ = false;
    return S_OK;
}

// Timing comes only from sample times and the clock; segment bounds and rate are not used.
HRESULT TBaseRenderer::NewSegment(TReferenceTime, TReferenceTime, double)
{
    return S_OK;
}

TBaseRenderer::TStats TBaseRenderer::Stats() const
{
    std::lock_guard lock(mutex_);
    return stats_;
}

void TBaseRenderer::ResetStats()
{
    std::lock_guard lock(mutex_);
    stats_ = TStats();
}

void TBaseRenderer::SetOnPresented(std::function<void(const TMediaSample&, TReferenceTime)> f)
{
    std::lock_guard lock(mutex_);
    onPresented_ = std::move(f);
}

// --- video ---

TVideoRenderer::TVideoRenderer(std::string name) : TBaseRenderer(std::move(name)) {}

void TVideoRenderer::SetAcceptedFormats(std::vector<TSubType> formats)
{
    std::lock_guard lock(mutex_);
    accepted_ = std::move(formats);
}

std::vector<TSubType> TVideoRenderer::AcceptedFormats() const
{
    std::lock_guard lock(mutex_);
    return accepted_;
}

void TVideoRenderer::SetDropLate(bool drop)
{
    std::lock_guard lock(mutex_);
    dropLate_ = drop;
}

// Runs with mutex_ held from ReceiveConnection, so accepted_ is read without locking again.
HRESULT TVideoRenderer::CheckMediaType(const TMediaType& mt)
{
    if (!mt.IsVideo())
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (std::find(accepted_.begin(), accepted_.end(), mt.subtype) == accepted_.end())
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT TVideoRenderer::RenderSample(TMediaSample& sample, std::unique_lock<std::mutex>&)
{
    // mt_ is the type of the last accepted connection or switch.
    Present(sample.GetPointer(), sample.GetActualDataLength(), mt_);
    return S_OK;
}

std::vector<uint8_t> TNullVideoRenderer::LastPicture(TMediaType* mt) const
{
    std::lock_guard lock(mutex_);
    if (mt)
        *mt = mt_;
    return last_;
}

void TNullVideoRenderer::SetKeepLastPicture(bool keep)
{
    std::lock_guard lock(mutex_);
    keepLast_ = keep;
}

void TNullVideoRenderer::Present(const uint8_t* data, int size, const TMediaType&)
{
    // Copies the bytes, so the kept picture does not depend on the sample's buffer after Receive
    // returns.
    if (keepLast_)
        last_.assign(data, data + size);
}

// --- audio ---

void TAudioRenderer::SetVolume(int volume)
{
    std::lock_guard lock(mutex_);
    // Example: -5 becomes 0, 12000 becomes 10000.
    volume_ = std::clamp(volume, 0, 10000);
}

int TAudioRenderer::Volume() const
{
    std::lock_guard lock(mutex_);
    return volume_;
}

HRESULT TAudioRenderer::CheckMediaType(const TMediaType& mt)
{
    // Only 16-bit PCM with at least one channel; the rate is not checked.
    if (!mt.IsAudio() || mt.subtype != TSubType::PCM || mt.wave.wBitsPerSample != 16 || mt.wave.nChannels == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

namespace {
std::mutex speakerMutex;
std::function<int()> speakerProvider;
}  // namespace

int DefaultSpeakerCount()
{
    // Copies the provider under the lock and calls it unlocked, so a slow provider blocks no one
    // else.
    std::function<int()> provider;
    {
        std::lock_guard lock(speakerMutex);
        provider = speakerProvider;
    }
    // Rounds to a layout: 3 gives 2, 5 gives 6, 7 gives 8; under 4 or over 8 gives 2.
    const int n = provider ? provider() : 2;
    if (n == 4)
        return 4;
    if (n == 5 || n == 6)
        return 6;
    if (n == 7 || n == 8)
        return 8;
    return 2;
}

void SetDefaultSpeakerCountProvider(std::function<int()> provider)
{
    std::lock_guard lock(speakerMutex);
    speakerProvider = std::move(provider);
}

}  // namespace playback
