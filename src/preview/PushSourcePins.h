// SPDX-License-Identifier: GPL-3.0-or-later
// The preview source's output pins: three video pins (one per picture format) and the PCM sound pin.
// Each fills samples on its streaming thread from the source's queues, stamped on the time line the
// two pins share (the first sample after a start or seek is near 0).
#pragma once

#include "preview/PushSource.h"
#include "preview/playback/Pins.h"

#include <mutex>

// What a video pin delivers in each show mode: the bitmap header's planes, bits per pixel and
// compression, FFmpeg's pixel format and the media subtype the renderer must accept.
struct TPictureForm {
    uint16_t Planes;
    uint16_t BitCount;
    uint32_t Compression;
    AVPixelFormat PixelFormat;
    playback::TSubType SubType;
};
const TPictureForm& PictureForm(TAVShowMode mode);

class TBCPushPin : public playback::TSourceStream {
public:
    explicit TBCPushPin(TFFPushSource* filter);
    TFFPushSource* Filter() const { return FFilter; }
    // Marks the next sample as the start of a new segment.
    void SetDiscontinue();
    // Re-offers the pin's current type downstream (after a filter change or a stream switch).
    playback::HRESULT SwitchToCurrentType();
    const playback::TMediaType& GetSwitchMediaType() const { return FSwitchFMT; }
    std::recursive_mutex& SharedState() { return FSharedState; }

protected:
    playback::HRESULT OnThreadStartPlay() override;

    TFFPushSource* FFilter;
    playback::TMediaType FSwitchFMT;
    std::recursive_mutex FSharedState;
    bool FDiscontinue = false;
};

class TBCPushPinBitmap : public TBCPushPin {
public:
    TBCPushPinBitmap(TFFPushSource* filter, TAVShowMode mode);

    playback::HRESULT GetMediaType(int position, playback::TMediaType* mt) override;
    playback::HRESULT CheckMediaType(const playback::TMediaType& mt) override;
    playback::HRESULT SetMediaType(const playback::TMediaType& mt) override;
    playback::HRESULT DecideBufferSize(playback::TMemAllocator& allocator,
                                       playback::TAllocatorProperties& request) override;
    TAVShowMode ShowMode() const { return FShowMode; }
    int SourceStride() const { return FSourceStride; }
    int DestStride() const { return FDestStride; }
    // The picture delivered last (a copy owned by the pin), null before the first.
    const TVideoPicture* LatestSample() const { return FHaveLatest ? &FLatestSample : nullptr; }

protected:
    playback::HRESULT FillBuffer(playback::TMediaSample& sample) override;

private:
    void BlendSubtitles(TVideoPicture& pic, bool blendBitmaps);

    TAVShowMode FShowMode;
    int FSourceStride = 0;
    int FDestStride = 0;
    TVideoPicture FLatestSample;
    bool FHaveLatest = false;
};

class TBCPushPinWav : public TBCPushPin {
public:
    explicit TBCPushPinWav(TFFPushSource* filter);

    playback::HRESULT GetMediaType(int position, playback::TMediaType* mt) override;
    playback::HRESULT DecideBufferSize(playback::TMemAllocator& allocator,
                                       playback::TAllocatorProperties& request) override;
    void SetFormat(int channels, int samplesPerSec);

protected:
    playback::HRESULT FillBuffer(playback::TMediaSample& sample) override;

private:
    double FPts = 0;
    double FNextPts = 0;
    int FChannels = 0;
    int FBitsPerSample = 16;
    int FSamplesPerSec = 0;
    int64_t FMediaTime = 0;
};

// Sub-rectangle blends of bitmap subtitles (palette entries ARGB for 32-bit pictures, AYUV for the
// planar 4:2:0 form). Exposed for tests.
struct AVSubtitleRect;
void blend_subrect(uint8_t* picture, int width, int height, int stride, const AVSubtitleRect* rect);
void blend_subrect_yv12(uint8_t* luma, uint8_t* uPlane, uint8_t* vPlane, int width, int height, int lumaStride,
                        int chromaStride, const AVSubtitleRect* rect);
