// SPDX-License-Identifier: GPL-3.0-or-later
// Renderers: the receiving end of the graph. A renderer presents each sample against the graph's
// clock: in a running graph it waits until the sample's start time has come (a video renderer drops a
// picture whose display time has passed); in a paused graph it presents the first sample after a start
// or flush at once, tells the graph it is ready (EC_READY), and holds the rest until the graph runs or
// a single frame step is asked for.
#pragma once

#include "preview/playback/Pins.h"
#include "preview/playback/ReferenceClock.h"

#include <functional>
#include <vector>

namespace playback {

enum class TFilterState { Stopped, Paused, Running };

class TBaseRenderer : public TInputPin {
public:
    explicit TBaseRenderer(std::string name);
    ~TBaseRenderer() override = default;

    const std::string& Name() const { return name_; }
    void SetEventSink(IGraphEventSink* sink) { sink_ = sink; }
    // The clock the renderer schedules against (not owned; null: present at once).
    void SetClock(TReferenceClock* clock);

    // Stream time 0 is clock time start.
    virtual void Run(TReferenceTime start);
    virtual void Pause();
    virtual void Stop();
    TFilterState State() const;

    // Asks a paused renderer to present one more sample. False when not paused or not connected.
    bool Step();
    // Start time of the sample presented last, false when none since the last start or flush.
    bool LastPresented(TReferenceTime& start) const;
    bool IsConnected() const;
    TMediaType ConnectedType() const;
    bool EndOfStreamReached() const;
    // Holds (has presented) its first sample since the last start or flush, or has reached the end of
    // its stream: the graph's clock may start.
    bool Ready() const;
    // How long a ready renderer of a paused graph waits for the others before EC_READY_TIMEOUT.
    static constexpr int ReadyTimeoutMs = 1000;

    // TInputPin
    HRESULT ReceiveConnection(const TMediaType& mt) override;
    void Disconnect() override;
    HRESULT Receive(TMediaSample& sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(TReferenceTime start, TReferenceTime stop, double rate) override;

    struct TStats {
        int64_t presented = 0;
        int64_t dropped = 0;
        int64_t bytes = 0;
        // Presentation minus sample start, in 100 ns, over the presented samples of a running graph.
        TReferenceTime maxLateness = 0;
    };
    TStats Stats() const;
    void ResetStats();
    // Called after each presented sample with its start time and the stream time of the
    // presentation (on the streaming thread). For tests and measurements.
    void SetOnPresented(std::function<void(const TMediaSample&, TReferenceTime streamTime)> f);

protected:
    virtual HRESULT CheckMediaType(const TMediaType& mt) = 0;
    // Presents a sample (the renderer's lock is held; lock may be released inside, e.g. to wait for
    // room in a device buffer with WaitFor). S_FALSE: refused (flushing or stopping).
    virtual HRESULT RenderSample(TMediaSample& sample, std::unique_lock<std::mutex>& lock) = 0;
    // Whether a sample whose stop time has passed is dropped instead of presented.
    virtual bool DropLate() const { return false; }
    // How long before its start time a sample is taken (a device that buffers ahead).
    virtual TReferenceTime Lead() const { return 0; }
    virtual void OnStateChanged(TFilterState state) {}
    virtual void OnFlush() {}
    // Waits on the renderer's condition for up to ms milliseconds; false when flushing or stopped.
    bool WaitFor(std::unique_lock<std::mutex>& lock, int ms);
    bool Accepting() const { return !flushing_ && state_ != TFilterState::Stopped; }
    // Stream time now (running graph), 0 otherwise.
    TReferenceTime StreamTimeLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable cond_;
    TMediaType mt_;
    bool connected_ = false;

private:
    // True once per end of stream: the caller then tells the graph (after unlocking).
    bool TakeCompleteLocked();

    std::string name_;
    IGraphEventSink* sink_ = nullptr;
    TReferenceClock* clock_ = nullptr;
    TFilterState state_ = TFilterState::Stopped;
    TReferenceTime start_ = 0;
    bool flushing_ = false;
    bool prerolled_ = false;
    int steps_ = 0;
    bool eos_ = false;
    bool completeSent_ = false;
    bool havePresented_ = false;
    bool readyTimeoutSent_ = false;
    TReferenceTime lastPresented_ = 0;
    bool haveReceived_ = false;
    TReferenceTime lastReceived_ = 0;
    TStats stats_;
    std::function<void(const TMediaSample&, TReferenceTime)> onPresented_;
};

// A video renderer. Which picture formats it accepts is configurable (NV12, YV12 and RGB32 by default).
class TVideoRenderer : public TBaseRenderer {
public:
    explicit TVideoRenderer(std::string name = "NormalRenderer");
    void SetAcceptedFormats(std::vector<TSubType> formats);
    std::vector<TSubType> AcceptedFormats() const;
    // Late pictures are dropped unless switched off (tests that count every picture).
    void SetDropLate(bool drop);

protected:
    HRESULT CheckMediaType(const TMediaType& mt) override;
    HRESULT RenderSample(TMediaSample& sample, std::unique_lock<std::mutex>& lock) override;
    bool DropLate() const override { return dropLate_; }
    // Shows one picture of the connected type (lock held; copy what is kept).
    virtual void Present(const uint8_t* data, int size, const TMediaType& mt) = 0;

private:
    std::vector<TSubType> accepted_{TSubType::NV12, TSubType::YV12, TSubType::RGB32};
    bool dropLate_ = true;
};

// Discards the pictures after counting them; keeps a copy of the last one when asked to.
class TNullVideoRenderer : public TVideoRenderer {
public:
    TNullVideoRenderer() = default;
    void SetKeepLastPicture(bool keep);
    // The last presented picture (when kept) and the connected type; empty before the first.
    std::vector<uint8_t> LastPicture(TMediaType* mt = nullptr) const;

protected:
    void Present(const uint8_t* data, int size, const TMediaType& mt) override;

private:
    std::vector<uint8_t> last_;
    bool keepLast_ = false;
};

// A sound renderer: PCM samples, a linear volume 0..10000, and optionally its own clock.
class TAudioRenderer : public TBaseRenderer {
public:
    explicit TAudioRenderer(std::string name = "Audio Renderer") : TBaseRenderer(std::move(name)) {}
    virtual void SetVolume(int volume);
    int Volume() const;
    // The device's clock when it paces the sound itself; null: the graph uses the system clock.
    virtual TReferenceClock* Clock() { return nullptr; }

protected:
    HRESULT CheckMediaType(const TMediaType& mt) override;

private:
    int volume_ = 10000;
};

// Output channels of the default sound device: 4, 6 or 8 for such layouts, 2 otherwise (and when there
// is no device). The Qt layer installs the provider; without one the answer is 2.
int DefaultSpeakerCount();
void SetDefaultSpeakerCountProvider(std::function<int()> provider);

// Silence paced by the graph's clock: each sample is taken when its start time has come.
class TNullAudioRenderer : public TAudioRenderer {
public:
    TNullAudioRenderer() : TAudioRenderer("Null Audio Renderer") {}

protected:
    HRESULT RenderSample(TMediaSample& sample, std::unique_lock<std::mutex>& lock) override { return S_OK; }
};

}  // namespace playback
