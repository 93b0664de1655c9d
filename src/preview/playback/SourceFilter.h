// SPDX-License-Identifier: GPL-3.0-or-later
// A source filter of the playback graph: a set of output pins whose streaming threads run while the
// graph is paused or running, and the seeking interface through which the graph positions it.
#pragma once

#include "preview/playback/Pins.h"
#include "preview/playback/Renderers.h"

#include <mutex>
#include <string>
#include <vector>

namespace playback {

class TFilterGraph;

enum class TTimeFormat { None, MediaTime, Frame, Sample, Field, Byte };

// Positioning flags of SetPositions.
enum : uint32_t {
    AM_SEEKING_NoPositioning = 0,
    AM_SEEKING_AbsolutePositioning = 1,
    AM_SEEKING_RelativePositioning = 2,
    AM_SEEKING_IncrementalPositioning = 3,
    AM_SEEKING_PositioningBitsMask = 3,
    AM_SEEKING_SeekToKeyFrame = 4,
    AM_SEEKING_ReturnTime = 8,
};
// Seeking capabilities.
enum : uint32_t {
    AM_SEEKING_CanSeekAbsolute = 0x1,
    AM_SEEKING_CanSeekForwards = 0x2,
    AM_SEEKING_CanSeekBackwards = 0x4,
    AM_SEEKING_CanGetCurrentPos = 0x8,
    AM_SEEKING_CanGetStopPos = 0x10,
    AM_SEEKING_CanGetDuration = 0x20,
};

class IMediaSeeking {
public:
    virtual ~IMediaSeeking() = default;
    virtual HRESULT GetCapabilities(uint32_t* caps) = 0;
    virtual HRESULT CheckCapabilities(uint32_t* caps) = 0;
    virtual HRESULT IsFormatSupported(TTimeFormat format) = 0;
    virtual HRESULT QueryPreferredFormat(TTimeFormat* format) = 0;
    virtual HRESULT GetTimeFormat(TTimeFormat* format) = 0;
    virtual HRESULT IsUsingTimeFormat(TTimeFormat format) = 0;
    virtual HRESULT SetTimeFormat(TTimeFormat format) = 0;
    virtual HRESULT GetDuration(int64_t* duration) = 0;
    virtual HRESULT GetStopPosition(int64_t* stop) = 0;
    virtual HRESULT GetCurrentPosition(int64_t* current) = 0;
    virtual HRESULT ConvertTimeFormat(int64_t* target, const TTimeFormat* targetFormat, int64_t source,
                                      const TTimeFormat* sourceFormat) = 0;
    virtual HRESULT SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags) = 0;
    virtual HRESULT GetPositions(int64_t* current, int64_t* stop) = 0;
    virtual HRESULT GetAvailable(int64_t* earliest, int64_t* latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(int64_t* preroll) = 0;
};

class TBaseSourceFilter {
public:
    explicit TBaseSourceFilter(std::string name) : name_(std::move(name)) {}
    virtual ~TBaseSourceFilter() = default;
    TBaseSourceFilter(const TBaseSourceFilter&) = delete;
    TBaseSourceFilter& operator=(const TBaseSourceFilter&) = delete;

    const std::string& Name() const { return name_; }
    virtual int GetPinCount() = 0;
    virtual TSourceStream* GetPin(int index) = 0;
    // The seeking interface, null when the filter cannot be positioned.
    virtual IMediaSeeking* Seeking() { return nullptr; }

    // From stopped, starts the streaming threads of the connected pins.
    virtual HRESULT Pause();
    virtual HRESULT Run(TReferenceTime start);
    // Ends the streaming threads.
    virtual HRESULT Stop();
    TFilterState State() const;

    // The graph the filter is in (set by the graph; null when in none).
    void JoinGraph(TFilterGraph* graph, IGraphEventSink* sink);
    TFilterGraph* Graph() const;

private:
    std::string name_;
    mutable std::mutex stateMutex_;
    TFilterState state_ = TFilterState::Stopped;
    TFilterGraph* graph_ = nullptr;
};

}  // namespace playback
