// SPDX-License-Identifier: GPL-3.0-or-later
// A source filter that the graph positions through IMediaSeeking in media time (100 ns units). A
// change of the start position is handed to the filter (ChangeStart); the stop position and the rate
// are recorded and reported back but not acted on.
#pragma once

#include "preview/playback/SourceFilter.h"

#include <mutex>

class TBCSourceSeeking : public playback::TBaseSourceFilter, public playback::IMediaSeeking {
public:
    using HRESULT = playback::HRESULT;
    using TTimeFormat = playback::TTimeFormat;

    explicit TBCSourceSeeking(std::string name);

    playback::IMediaSeeking* Seeking() override { return this; }

    HRESULT GetCapabilities(uint32_t* caps) override;
    HRESULT CheckCapabilities(uint32_t* caps) override;
    HRESULT IsFormatSupported(TTimeFormat format) override;
    HRESULT QueryPreferredFormat(TTimeFormat* format) override;
    HRESULT GetTimeFormat(TTimeFormat* format) override;
    HRESULT IsUsingTimeFormat(TTimeFormat format) override;
    HRESULT SetTimeFormat(TTimeFormat format) override;
    HRESULT GetDuration(int64_t* duration) override;
    HRESULT GetStopPosition(int64_t* stop) override;
    HRESULT GetCurrentPosition(int64_t* current) override;
    HRESULT ConvertTimeFormat(int64_t* target, const TTimeFormat* targetFormat, int64_t source,
                              const TTimeFormat* sourceFormat) override;
    HRESULT SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags) override;
    HRESULT GetPositions(int64_t* current, int64_t* stop) override;
    HRESULT GetAvailable(int64_t* earliest, int64_t* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(int64_t* preroll) override;

protected:
    virtual HRESULT ChangeStart() = 0;
    virtual HRESULT ChangeStop() = 0;
    virtual HRESULT ChangeRate() = 0;

    int64_t FDuration = 0x3FFFFFFFFFFFFFFF;
    int64_t FRealDuration = 0;
    int64_t FStart = 0;
    int64_t FOldStart = 0;
    int64_t FStop = 0x3FFFFFFFFFFFFFFF;
    double FRateSeeking = 1.0;
    uint32_t FSeekingCaps = 0x37;
    std::recursive_mutex FSeekingLock;
    playback::TMediaType Fmt;
};
