// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/FilterGraph.h"

#include <algorithm>

namespace playback {

// The null audio renderer is used in place of audio_ whenever no audio renderer has been set.
TFilterGraph::TFilterGraph() : nullAudio_(std::make_unique<TNullAudioRenderer>())
{
    nullAudio_->SetEventSink(this);
}

TFilterGraph::~TFilterGraph()
{
    SetActive(false);
    // The loop runs over a copy, so a member that removes itself from members_ during ForgetGraph
    // does not disturb it.
    for (IFilterListMember* m : std::vector(members_))
        m->ForgetGraph(this);
}

void TFilterGraph::SetVideoRenderer(TVideoRenderer* renderer)
{
    std::lock_guard lock(mutex_);
    video_ = renderer;
    if (video_)
        video_->SetEventSink(this);
}

void TFilterGraph::SetAudioRenderer(TAudioRenderer* renderer)
{
    std::lock_guard lock(mutex_);
    audio_ = renderer;
    if (audio_) {
        audio_->SetEventSink(this);
        // A newly set audio renderer takes over the volume already chosen.
        audio_->SetVolume(volume_);
    }
}

void TFilterGraph::InsertFilterMember(IFilterListMember* member)
{
    std::lock_guard lock(mutex_);
    // Adding the same member twice has no effect.
    if (std::find(members_.begin(), members_.end(), member) == members_.end())
        members_.push_back(member);
}

void TFilterGraph::RemoveFilterMember(IFilterListMember* member)
{
    std::lock_guard lock(mutex_);
    std::erase(members_, member);
}

bool TFilterGraph::Active() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

TReferenceClock* TFilterGraph::ClockLocked()
{
    // The audio renderer's clock drives the graph only while that renderer is connected and has a
    // clock; otherwise the system clock does.
    TAudioRenderer* audio = AudioRenderer();
    if (audio->IsConnected() && audio->Clock())
        return audio->Clock();
    return &systemClock_;
}

void TFilterGraph::SetActive(bool active)
{
    std::lock_guard lock(mutex_);
    // Asking for the state the graph is already in does nothing.
    if (active == active_)
        return;
    if (active) {
        active_ = true;
        state_ = TFilterState::Stopped;
        segmentStart_ = pausedStream_ = 0;
        {
            std::lock_guard events(eventMutex_);
            completed_.clear();
        }
        // Filters join in member order, and the first one joined becomes the source that
        // SourceLocked returns.
        for (IFilterListMember* m : std::vector(members_)) {
            TBaseSourceFilter* f = m->GetFilter();
            if (!f)
                continue;
            f->JoinGraph(this, this);
            filters_.push_back(f);
            m->NotifyFilter(foAdded);
        }
        // The clock chosen here is set again by Render once an audio pin has been connected.
        clock_ = ClockLocked();
        for (TBaseRenderer* r : {static_cast<TBaseRenderer*>(video_), static_cast<TBaseRenderer*>(AudioRenderer())})
            if (r)
                r->SetClock(clock_);
        return;
    }
    // No reposition here, because the filters are about to leave the graph.
    StopLocked(false);
    for (IFilterListMember* m : std::vector(members_))
        if (m->GetFilter())
            m->NotifyFilter(foRemoving);
    for (TBaseSourceFilter* f : filters_) {
        // Every pin is disconnected before its filter leaves the graph.
        for (int i = 0; i < f->GetPinCount(); ++i)
            f->GetPin(i)->Disconnect();
        f->JoinGraph(nullptr, nullptr);
    }
    filters_.clear();
    active_ = false;
    for (IFilterListMember* m : std::vector(members_))
        m->NotifyFilter(foRemoved);
}

HRESULT TFilterGraph::Connect(TSourceStream* pin, TBaseRenderer* renderer)
{
    if (!pin || !renderer)
        return E_POINTER;
    return pin->Connect(renderer);
}

HRESULT TFilterGraph::Render(TSourceStream* pin)
{
    if (!pin)
        return E_POINTER;
    TMediaType mt;
    // Only the pin's first media type decides which renderer it goes to.
    if (pin->GetMediaType(0, &mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(mutex_);
    if (mt.majortype == TMajorType::Video)
        return video_ ? pin->Connect(video_) : VFW_E_TYPE_NOT_ACCEPTED;
    if (mt.majortype == TMajorType::Audio) {
        HRESULT hr = pin->Connect(AudioRenderer());
        // Connecting audio can switch the graph to the audio clock, and the video renderer
        // follows, so both renderers share one time line.
        clock_ = ClockLocked();
        AudioRenderer()->SetClock(clock_);
        if (video_)
            video_->SetClock(clock_);
        return hr;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<TBaseRenderer*> TFilterGraph::ConnectedRenderersLocked() const
{
    std::vector<TBaseRenderer*> result;
    if (video_ && video_->IsConnected())
        result.push_back(video_);
    TAudioRenderer* audio = audio_ ? audio_ : nullAudio_.get();
    if (audio->IsConnected())
        result.push_back(audio);
    return result;
}

TBaseSourceFilter* TFilterGraph::SourceLocked() const
{
    return filters_.empty() ? nullptr : filters_.front();
}

int64_t TFilterGraph::StreamTimeLocked() const
{
    if (state_ != TFilterState::Running || !clock_)
        return pausedStream_;
    std::lock_guard start(startMutex_);
    // While a start is pending, stream time stays at startStream_. Otherwise it is clock time
    // minus runStart_: a clock of 50,000,000 with runStart_ 20,000,000 gives 30,000,000, which is
    // 3 s in 100 ns units.
    return startPending_ ? startStream_ : clock_->GetTime() - runStart_;
}

bool TFilterGraph::Play()
{
    std::lock_guard lock(mutex_);
    if (!active_)
        return false;
    if (state_ == TFilterState::Running)
        return true;
    // A stopped graph is paused first, so the renderers and the source are cued before they run.
    if (state_ == TFilterState::Stopped)
        PauseLocked();
    // After single steps the stream continues from the last stepped picture.
    TReferenceTime stepped = 0;
    if (video_ && video_->LastPresented(stepped))
        pausedStream_ = std::max(pausedStream_, stepped);
    if (TBaseSourceFilter* f = SourceLocked())
        f->Run(clock_->GetTime() - pausedStream_);
    state_ = TFilterState::Running;
    std::lock_guard start(startMutex_);
    // The renderers are not run yet; StartWhenReadyLocked runs them once all of them are ready, or
    // later from NotifyEvent.
    startPending_ = true;
    startStream_ = pausedStream_;
    startClock_ = clock_;
    starting_ = ConnectedRenderersLocked();
    StartWhenReadyLocked(false);
    return true;
}

void TFilterGraph::StartWhenReadyLocked(bool force)
{
    if (!startPending_)
        return;
    if (!force && !std::all_of(starting_.begin(), starting_.end(), [](TBaseRenderer* r) { return r->Ready(); }))
        return;
    startPending_ = false;
    // runStart_ is chosen so that stream time equals startStream_ right now: a clock of 80,000,000
    // with startStream_ 30,000,000 gives 50,000,000.
    runStart_ = startClock_->GetTime() - startStream_;
    for (TBaseRenderer* r : starting_)
        r->Run(runStart_);
}

void TFilterGraph::PauseLocked()
{
    if (state_ == TFilterState::Running) {
        // Pausing from running freezes stream time at its current value and drops any start still
        // pending.
        pausedStream_ = StreamTimeLocked();
        std::lock_guard start(startMutex_);
        startPending_ = false;
    } else if (state_ == TFilterState::Stopped) {
        // Coming from stopped, stream time restarts at 0, and the number of connected renderers
        // becomes the count of EC_COMPLETE events needed.
        pausedStream_ = 0;
        const int connected = int(ConnectedRenderersLocked().size());  // asks the renderers: not under eventMutex_
        std::lock_guard events(eventMutex_);
        completed_.clear();
        expected_ = connected;
    }
    for (TBaseRenderer* r : ConnectedRenderersLocked())
        r->Pause();
    if (TBaseSourceFilter* f = SourceLocked())
        f->Pause();
    state_ = TFilterState::Paused;
}

bool TFilterGraph::Pause()
{
    std::lock_guard lock(mutex_);
    if (!active_)
        return false;
    PauseLocked();
    return true;
}

bool TFilterGraph::Stop()
{
    std::lock_guard lock(mutex_);
    return StopLocked(true);
}

bool TFilterGraph::StopLocked(bool reposition)
{
    // Returns false when the graph is inactive, and true when it is already stopped.
    if (!active_ || state_ == TFilterState::Stopped)
        return active_;
    // The position is read before anything stops, while stream time still reflects running
    // playback.
    const int64_t position = Position();
    {
        std::lock_guard start(startMutex_);
        startPending_ = false;
    }
    for (TBaseRenderer* r : ConnectedRenderersLocked())
        r->Stop();
    if (TBaseSourceFilter* f = SourceLocked())
        f->Stop();
    state_ = TFilterState::Stopped;
    // The next start continues where playback stopped, with a fresh time line.
    if (reposition)
        SetPosition(position);
    return true;
}

TFilterState TFilterGraph::State() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

int64_t TFilterGraph::Duration() const
{
    std::lock_guard lock(mutex_);
    TBaseSourceFilter* f = SourceLocked();
    IMediaSeeking* seeking = f ? f->Seeking() : nullptr;
    int64_t duration = 0;
    if (!seeking || seeking->GetDuration(&duration) != S_OK)
        return 0;
    return duration;
}

int64_t TFilterGraph::Position() const
{
    std::lock_guard lock(mutex_);
    if (!SourceLocked())
        return 0;
    int64_t stream = StreamTimeLocked();
    TReferenceTime stepped = 0;
    // While paused, single steps can move the shown picture past pausedStream_.
    if (state_ == TFilterState::Paused && video_ && video_->LastPresented(stepped))
        stream = std::max<int64_t>(stream, stepped);
    // segmentStart_ 100,000,000 plus stream 25,000,000 gives 125,000,000, which is then capped at
    // a positive duration; negative stream time counts as 0.
    int64_t position = segmentStart_ + std::max<int64_t>(stream, 0);
    const int64_t duration = Duration();
    if (duration > 0)
        position = std::min(position, duration);
    return position;
}

bool TFilterGraph::SetPosition(int64_t position)
{
    std::lock_guard lock(mutex_);
    TBaseSourceFilter* f = SourceLocked();
    IMediaSeeking* seeking = f ? f->Seeking() : nullptr;
    if (!seeking)
        return false;
    const TFilterState state = state_;
    // A running graph is paused around the seek and then played again from the new position.
    if (state == TFilterState::Running)
        PauseLocked();
    int64_t current = std::max<int64_t>(position, 0);
    HRESULT hr = seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    // SetPositions may return the position the source actually reached, and the new segment starts
    // there.
    if (hr == S_OK)
        segmentStart_ = current;
    // Stream time restarts at 0 within the new segment, and earlier completions no longer count.
    pausedStream_ = 0;
    {
        std::lock_guard events(eventMutex_);
        completed_.clear();
    }
    if (state == TFilterState::Running) {
        state_ = TFilterState::Paused;
        Play();
    }
    return hr == S_OK;
}

bool TFilterGraph::TrySetPosition(int64_t position, bool& busy)
{
    // Never waits for mutex_: busy is set when another thread holds it, and no seek happens then.
    std::unique_lock lock(mutex_, std::try_to_lock);
    busy = !lock.owns_lock();
    return !busy && SetPosition(position);
}

int TFilterGraph::Volume() const
{
    std::lock_guard lock(mutex_);
    return volume_;
}

void TFilterGraph::SetVolume(int volume)
{
    std::lock_guard lock(mutex_);
    // The volume is kept within 0 to 10000, so 12000 becomes 10000.
    volume_ = std::clamp(volume, 0, 10000);
    AudioRenderer()->SetVolume(volume_);
}

bool TFilterGraph::FrameStep()
{
    std::lock_guard lock(mutex_);
    if (!active_ || !video_ || !video_->IsConnected())
        return false;
    // Stepping needs a paused graph; a running or stopped graph is paused first.
    if (state_ != TFilterState::Paused)
        PauseLocked();
    return video_->Step();
}

void TFilterGraph::SetOnComplete(std::function<void()> handler)
{
    std::lock_guard lock(eventMutex_);
    onComplete_ = std::move(handler);
}

void TFilterGraph::SetOnError(std::function<void(HRESULT)> handler)
{
    std::lock_guard lock(eventMutex_);
    onError_ = std::move(handler);
}

void TFilterGraph::NotifyEvent(int code, int64_t param1, void* sender)
{
    if (code == EC_READY || code == EC_READY_TIMEOUT) {
        // On the ready renderer's streaming thread, without its lock; never waits for the controlling
        // thread (which may hold mutex_ while it waits for this thread to leave a delivery).
        std::lock_guard start(startMutex_);
        // A timeout forces the start even if some renderer is still not ready.
        StartWhenReadyLocked(code == EC_READY_TIMEOUT);
        return;
    }
    std::function<void()> complete;
    std::function<void(HRESULT)> error;
    {
        std::lock_guard lock(eventMutex_);
        if (code == EC_COMPLETE) {
            // Repeated completions from the same sender count once.
            if (std::find(completed_.begin(), completed_.end(), sender) == completed_.end())
                completed_.push_back(sender);
            // Every renderer connected at the start must have finished (this runs on a streaming
            // thread with the sender's lock held: nothing here asks a renderer).
            if (int(completed_.size()) >= expected_)
                complete = onComplete_;
        } else if (code == EC_ERRORABORT) {
            error = onError_;
        }
    }
    // The handlers run after eventMutex_ has been released, so they may call back into the graph.
    if (complete)
        complete();
    // The event's first parameter carries the error code passed to the handler.
    if (error)
        error(HRESULT(param1));
}

}  // namespace playback
