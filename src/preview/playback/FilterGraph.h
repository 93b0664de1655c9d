// SPDX-License-Identifier: GPL-3.0-or-later
// The playback graph: one source filter (brought in by a member of its filter list, such as a player),
// a video renderer and a sound renderer, a reference clock, and the controls: activate, run, pause,
// stop, duration and position in 100 ns units, seek, volume on the linear 0..10000 scale, and single
// frame step.
//
// Control calls come from one thread (the window's); a seek may also come from the source's own
// re-seek timer. Events (complete, error) are raised on streaming threads: hand them on to the
// window's thread and do not call back into the graph from the handler.
//
// Play does not start the clock at once: the graph runs, but stream time stays where it was until every
// connected renderer holds its first sample (after opening, a stop or a seek; at once after a pause),
// so a slow first picture is shown when it comes and nothing after it counts as late. The renderer that
// becomes ready last starts the clock from its streaming thread; a renderer whose stream never delivers
// is given up on after TBaseRenderer::ReadyTimeoutMs.
#pragma once

#include "preview/playback/ReferenceClock.h"
#include "preview/playback/Renderers.h"
#include "preview/playback/SourceFilter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace playback {

// Notifications a filter-list member receives.
enum TFilterOperation {
    foAdded = 1,     // the member's filter was added to the activated graph: connect its pins
    foRemoving = 2,  // before the filter is removed: stop it
    foRemoved = 3,   // after removal: release it
    foRefresh = 4,   // leave and rejoin
};

class IFilterListMember {
public:
    virtual ~IFilterListMember() = default;
    virtual TBaseSourceFilter* GetFilter() = 0;
    virtual std::string GetName() = 0;
    virtual void NotifyFilter(TFilterOperation operation) = 0;
    // The graph is being destroyed: forget it.
    virtual void ForgetGraph(TFilterGraph* graph) {}
};

class TFilterGraph : private IGraphEventSink {
public:
    TFilterGraph();
    ~TFilterGraph() override;
    TFilterGraph(const TFilterGraph&) = delete;
    TFilterGraph& operator=(const TFilterGraph&) = delete;

    // Renderers are not owned. Without a sound renderer the graph uses its own null sink.
    void SetVideoRenderer(TVideoRenderer* renderer);
    TVideoRenderer* VideoRenderer() const { return video_; }
    void SetAudioRenderer(TAudioRenderer* renderer);
    TAudioRenderer* AudioRenderer() const { return audio_ ? audio_ : nullAudio_.get(); }

    void InsertFilterMember(IFilterListMember* member);
    void RemoveFilterMember(IFilterListMember* member);

    bool Active() const;
    // Activating adds the members' filters and lets them connect; deactivating stops, removes and
    // releases them.
    void SetActive(bool active);

    // Connects an output pin to the renderer of its kind (video or sound).
    HRESULT Render(TSourceStream* pin);
    HRESULT Connect(TSourceStream* pin, TBaseRenderer* renderer);

    bool Play();
    bool Pause();
    bool Stop();
    TFilterState State() const;

    // 100 ns units; 0 without a source.
    int64_t Duration() const;
    int64_t Position() const;
    // Seeks to an absolute position; true when the source took it.
    bool SetPosition(int64_t position);
    // The same from a thread other than the controlling one: gives up (false, nothing done) instead of
    // waiting while a control call is in progress. The caller may try again.
    bool TrySetPosition(int64_t position, bool& busy);

    int Volume() const;
    void SetVolume(int volume);

    // Pauses (when running) and presents the next picture. False without a connected video renderer.
    bool FrameStep();

    void SetOnComplete(std::function<void()> handler);
    void SetOnError(std::function<void(HRESULT)> handler);

private:
    void NotifyEvent(int code, int64_t param1, void* sender) override;
    std::vector<TBaseRenderer*> ConnectedRenderersLocked() const;
    TReferenceClock* ClockLocked();
    void PauseLocked();
    bool StopLocked(bool reposition);
    TBaseSourceFilter* SourceLocked() const;
    int64_t StreamTimeLocked() const;
    // Starts the clock when every renderer of the pending start is ready (or anyway with force).
    void StartWhenReadyLocked(bool force);

    mutable std::recursive_mutex mutex_;
    std::vector<IFilterListMember*> members_;
    std::vector<TBaseSourceFilter*> filters_;  // in the active graph
    TVideoRenderer* video_ = nullptr;
    TAudioRenderer* audio_ = nullptr;
    std::unique_ptr<TNullAudioRenderer> nullAudio_;
    TSystemClock systemClock_;
    TReferenceClock* clock_ = nullptr;
    bool active_ = false;
    TFilterState state_ = TFilterState::Stopped;
    TReferenceTime pausedStream_ = 0;  // stream time reached when paused

    // The start of the clock: set by the controlling thread (with mutex_ held) or by the streaming thread
    // of the renderer that becomes ready last. Lock order: mutex_, startMutex_, a renderer's lock.
    mutable std::mutex startMutex_;
    TReferenceTime runStart_ = 0;            // clock time of stream time 0 while running and started
    bool startPending_ = false;              // running, waiting for the renderers to be ready
    TReferenceTime startStream_ = 0;         // the stream time the pending start continues from
    TReferenceClock* startClock_ = nullptr;  // the clock of the pending start
    std::vector<TBaseRenderer*> starting_;   // the renderers the pending start waits for
    int64_t segmentStart_ = 0;               // position of stream time 0
    int volume_ = 10000;

    std::mutex eventMutex_;
    std::vector<void*> completed_;
    int expected_ = 0;  // renderers connected when the graph started
    std::function<void()> onComplete_;
    std::function<void(HRESULT)> onError_;
};

}  // namespace playback
