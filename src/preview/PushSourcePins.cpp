// SPDX-License-Identifier: GPL-3.0-or-later
// The preview source's pins, the subtitle overlay and the snapshot.
#include "preview/PushSourcePins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

using namespace playback;

namespace {

// Caps the bytes written per audio sample and sizes the silence fill. FillBuffer rounds it down to
// whole frames, so with a 10-byte frame it becomes 1530.
constexpr int MaxAudioSampleBytes = 1536;
constexpr const char* PinName = "Out";
constexpr const char* PinObjectName = "FFMPEG Push Source Pin";

// Paces the streaming loops when a pin has nothing new to deliver.
void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Linear mix on the 0..255 scale. Alpha 0 keeps old and 255 gives value. For example, alpha 128,
// old 0 and value 255 give 128.
int Blend(int alpha, int old, int value)
{
    return ((255 - alpha) * old + alpha * value) / 255;
}

// Blends a chroma sample over n covered pixels (n = 1, 2 or 4; s = 0, 1, 2): sum of the n alphas and
// the n new values.
int BlendChroma(int old, int alphaSum, int valueSum, int s)
{
    // The caller scales alphaSum to a four-pixel weight, so the shift gives the mean alpha. Old is
    // shifted by s to match the n summed values. For example, with n 2, alphas 200 and 100 give
    // alphaSum 600 and a 150. With old 100 and values summing to 120, the result is (200*105 +
    // 120*150)/510 = 76.
    const int a = alphaSum >> 2;
    return ((old << s) * (255 - a) + valueSum * a) / (255 << s);
}

}  // namespace

// ---------------------------------------------------------------- subtitle blends

void blend_subrect(uint8_t* picture, int width, int height, int stride, const AVSubtitleRect* rect)
{
    // Both sides are first cut to the picture and then the position is moved so the whole
    // rectangle fits. The rectangle is shifted inward rather than cropped. For example, with width
    // 640 and a rect of w 100 at x 600, x becomes 540.
    const int w = std::clamp(rect->w, 0, width);
    const int h = std::clamp(rect->h, 0, height);
    const int x = std::clamp(rect->x, 0, width - w);
    const int y = std::clamp(rect->y, 0, height - h);
    // In a bitmap subtitle rect, data[0] holds one palette index byte per pixel and data[1] holds
    // the 32-bit palette. Alpha is the top byte, and the low three bytes go to dst[0], dst[1] and
    // dst[2] in that order.
    const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
    for (int j = 0; j < h; ++j) {
        const uint8_t* src = rect->data[0] + j * rect->linesize[0];
        // Each destination pixel takes 4 bytes. The caller's stride gives the row pitch, so the
        // picture may be wider than the rect.
        uint8_t* dst = picture + (y + j) * stride + x * 4;
        for (int i = 0; i < w; ++i, dst += 4) {
            const uint32_t c = palette[src[i]];
            const int a = c >> 24;
            // A fully transparent entry leaves the pixel untouched and saves the three blends.
            if (a == 0)
                continue;
            dst[0] = uint8_t(Blend(a, dst[0], c & 0xFF));
            dst[1] = uint8_t(Blend(a, dst[1], c >> 8 & 0xFF));
            dst[2] = uint8_t(Blend(a, dst[2], c >> 16 & 0xFF));
        }
    }
}

// Palette entries are read as alpha, then Y, U and V bytes from high to low. Luma is blended per
// pixel, and each chroma sample is blended from the covered pixels of its 2 x 2 block.
void blend_subrect_yv12(uint8_t* luma, uint8_t* uPlane, uint8_t* vPlane, int width, int height, int lumaStride,
                        int chromaStride, const AVSubtitleRect* rect)
{
    const int w = std::clamp(rect->w, 0, width);
    const int h = std::clamp(rect->h, 0, height);
    const int x = std::clamp(rect->x, 0, width - w);
    const int y = std::clamp(rect->y, 0, height - h);
    const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
    // Maps a picture coordinate back into the rect's index bitmap, whose origin is the clamped x,
    // y.
    auto entry = [&](int px, int py) { return palette[rect->data[0][(py - y) * rect->linesize[0] + (px - x)]]; };
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px) {
            const uint32_t c = entry(px, py);
            uint8_t& l = luma[py * lumaStride + px];
            l = uint8_t(Blend(int(c >> 24), l, int(c >> 16 & 0xFF)));
        }
    // Chroma per 2 x 2 block of the 4:2:0 grid; edge blocks cover 1 or 2 pixels.
    for (int cy = y / 2; cy <= (y + h - 1) / 2 && h > 0; ++cy)
        for (int cx = x / 2; cx <= (x + w - 1) / 2 && w > 0; ++cx) {
            // The block counts only pixels inside the rect. For example, with x 3 and w 4 (pixels
            // 3..6), block cx 1 covers only pixel 3 per row and block cx 3 covers only pixel 6.
            int n = 0, alphas = 0, us = 0, vs = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int px = cx * 2 + dx, py = cy * 2 + dy;
                    if (px < x || px >= x + w || py < y || py >= y + h)
                        continue;
                    const uint32_t c = entry(px, py);
                    ++n;
                    alphas += int(c >> 24);
                    us += int(c >> 8 & 0xFF);
                    vs += int(c & 0xFF);
                }
            if (n == 0)
                continue;
            const int s = n == 4 ? 2 : n == 2 ? 1 : 0;
            // With three covered pixels (an odd corner of both edges) use the two-pixel form on two of them.
            if (n == 3) {
                // Scales a three-pixel sum to a two-pixel weight. For example, alphas 90, 90 and
                // 90 sum to 270, which becomes 180.
                alphas = alphas * 2 / 3;
                us = us * 2 / 3;
                vs = vs * 2 / 3;
            }
            const int sAdj = n == 3 ? 1 : s;
            // Multiplies by 4, 2 or 1 so that every case reaches BlendChroma as a four-pixel alpha
            // sum.
            const int alphaSum = n == 1 ? alphas << 2 : n == 2 || n == 3 ? alphas << 1 : alphas;
            uint8_t& u = uPlane[cy * chromaStride + cx];
            uint8_t& v = vPlane[cy * chromaStride + cx];
            // The clamp keeps rounding in the chroma mix inside a byte.
            u = uint8_t(std::clamp(BlendChroma(u, alphaSum, us, sAdj), 0, 255));
            v = uint8_t(std::clamp(BlendChroma(v, alphaSum, vs, sAdj), 0, 255));
        }
}

// ---------------------------------------------------------------- common pin

TBCPushPin::TBCPushPin(TFFPushSource* filter) : TSourceStream(PinName, PinObjectName), FFilter(filter) {}

// The flag makes the next delivered sample carry the discontinuity mark and, if still unset, fix
// the shared time base. It is set under the pin's lock because the streaming thread reads it
// there.
void TBCPushPin::SetDiscontinue()
{
    std::lock_guard lock(FSharedState);
    FDiscontinue = true;
}

// Each start of streaming is treated as a discontinuity. The new segment uses the filter's current
// start and stop positions at rate 1.0.
HRESULT TBCPushPin::OnThreadStartPlay()
{
    SetDiscontinue();
    int64_t start = 0, stop = 0;
    FFilter->GetPositions(&start, &stop);
    return DeliverNewSegment(start, stop, 1.0);
}

// Rebuilds the pin's type from GetMediaType position 0 and switches to it. It returns S_FALSE when
// the pin is not connected or no type is offered.
HRESULT TBCPushPin::SwitchToCurrentType()
{
    if (!IsConnected())
        return S_FALSE;
    std::lock_guard lock(FSharedState);
    FSwitchFMT = TMediaType();
    if (GetMediaType(0, &FSwitchFMT) != S_OK)
        return S_FALSE;
    return SwitchTo(FSwitchFMT);
}

// ---------------------------------------------------------------- video pin

const TPictureForm& PictureForm(TAVShowMode mode)
{
    // Each form lists planes, bits per pixel, bitmap compression, FFmpeg pixel format and subtype.
    // Any mode other than smRgb32 and smYv12 gets NV12.
    static const TPictureForm rgb32{1, 32, BI_RGB, AV_PIX_FMT_BGRA, TSubType::RGB32};
    static const TPictureForm yv12{3, 12, FOURCC_YV12, AV_PIX_FMT_YUV420P, TSubType::YV12};
    static const TPictureForm nv12{3, 12, FOURCC_NV12, AV_PIX_FMT_NV12, TSubType::NV12};
    return mode == smRgb32 ? rgb32 : mode == smYv12 ? yv12 : nv12;
}

TBCPushPinBitmap::TBCPushPinBitmap(TFFPushSource* filter, TAVShowMode mode) : TBCPushPin(filter), FShowMode(mode) {}

// Only position 0 is offered, and only while the filter has a video stream. The frame time is in
// 100 ns units. For example, 25/1 fps gives 10000000/25 = 400000, and a zero numerator leaves 0.
HRESULT TBCPushPinBitmap::GetMediaType(int position, TMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !FFilter->FVideoStream)
        return VFW_S_NO_MORE_ITEMS;
    if (!mt)
        return E_POINTER;
    const int W = TFFPushSource::OutputPictureSide(FFilter->VideoWidth());
    const int H = TFFPushSource::OutputPictureSide(FFilter->VideoHeight());
    *mt = TMediaType();
    mt->majortype = TMajorType::Video;
    mt->formattype = TFormatType::VideoInfo;
    mt->cbFormat = 1128;
    TVideoInfoHeader& vih = mt->video;
    vih.rcSource = vih.rcTarget = TRect{0, 0, W, H};
    const AVRational fr = FFilter->FrameRate();
    vih.AvgTimePerFrame = fr.num ? int64_t(fr.den) * 10000000 / fr.num : 0;
    const AVRational shape = FFilter->DisplayAspectRatio();
    vih.dwPictAspectRatioX = uint32_t(shape.num);
    vih.dwPictAspectRatioY = uint32_t(shape.den);
    TBitmapInfoHeader& bih = vih.bmiHeader;
    bih.biSize = 40;
    bih.biWidth = W;
    bih.biHeight = H;
    const TPictureForm& form = PictureForm(FShowMode);
    bih.biPlanes = form.Planes;
    bih.biBitCount = form.BitCount;
    bih.biCompression = form.Compression;
    // Alignment 1 makes the size tightly packed. For example, 640 x 480 YUV420P gives 460800 bytes
    // and BGRA gives 1228800.
    bih.biSizeImage = uint32_t(av_image_get_buffer_size(form.PixelFormat, W, H, 1));
    mt->subtype = SubTypeFromBitmap(bih);
    mt->bTemporalCompression = false;
    mt->bFixedSizeSamples = true;
    mt->lSampleSize = bih.biSizeImage;
    return S_OK;
}

// Accepts only video of the mode's subtype with fixed-size samples and a VideoInfo format.
// Dimensions are not checked here.
HRESULT TBCPushPinBitmap::CheckMediaType(const TMediaType& mt)
{
    if (mt.majortype != TMajorType::Video || !mt.bFixedSizeSamples || mt.subtype != PictureForm(FShowMode).SubType ||
        mt.formattype != TFormatType::VideoInfo)
        return E_INVALIDARG;
    return S_OK;
}

// A negative biHeight marks a top-down bitmap, so the empty target rect takes its absolute value.
// The strides are stored only after the base class has accepted the type.
HRESULT TBCPushPinBitmap::SetMediaType(const TMediaType& type)
{
    if (type.formattype != TFormatType::VideoInfo)
        return E_UNEXPECTED;
    TMediaType mt = type;
    TBitmapInfoHeader& bih = mt.video.bmiHeader;
    if (mt.video.rcTarget.Empty())
        mt.video.rcTarget = TRect{0, 0, bih.biWidth, std::abs(bih.biHeight)};
    if (bih.biBitCount != PictureForm(FShowMode).BitCount)
        return E_INVALIDARG;
    int stride;
    // RGB rows are rounded up to 4 bytes. For the planar forms the stride is the luma width, and
    // any other compression throws instead of returning an error code.
    if (bih.biCompression == BI_RGB)
        stride = (bih.biWidth * bih.biBitCount / 8 + 3) & ~3;
    else if (bih.biCompression == FOURCC_YV12 || bih.biCompression == FOURCC_NV12)
        stride = bih.biWidth;
    else
        throw EPushSourceError("Unsupported Media Type");
    HRESULT hr = TSourceStream::SetMediaType(mt);
    if (Failed(hr))
        return hr;
    FSourceStride = FDestStride = stride;
    return S_OK;
}

// A single buffer the size of one picture. If the allocator grants less, negotiation fails.
HRESULT TBCPushPinBitmap::DecideBufferSize(TMemAllocator& allocator, TAllocatorProperties& request)
{
    request.cBuffers = 1;
    request.cbBuffer = int(mt_.video.bmiHeader.biSizeImage);
    TAllocatorProperties actual;
    HRESULT hr = allocator.SetProperties(request, actual);
    if (Failed(hr))
        return hr;
    return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

// Reads the head of the subtitle queue under its mutex. A subtitle shows once the picture reaches
// its start. For example, with a queue pts of 10.0 and start_display_time 500 ms, 10.4 is skipped
// and 10.5 is shown.
void TBCPushPinBitmap::BlendSubtitles(TVideoPicture& pic, bool blendBitmaps)
{
    TFFPushSource* f = FFilter;
    if (!f->FSubtitleStream || f->FDisableSubtitle)
        return;
    std::lock_guard lock(f->FSubpQMutex);
    if (f->FSubpQSize == 0)
        return;
    const auto& sp = f->FSubpQ[f->FSubpQRindex];
    if (!sp.sub || pic.pts < sp.pts + sp.sub->start_display_time / 1000.0)
        return;
    const AVSubtitle* sub = sp.sub;
    // A nonzero format marks text subtitles. These are only reported through the callback, with
    // empty strings for missing text, and are never drawn.
    if (sub->format != 0) {
        if (f->FOnSubtitle)
            for (unsigned i = 0; i < sub->num_rects; ++i)
                f->FOnSubtitle(f, sub->rects[i]->text ? sub->rects[i]->text : "",
                               sub->rects[i]->ass ? sub->rects[i]->ass : "");
        return;
    }
    // Repeated pictures pass false, so a bitmap already blended into this buffer is not blended a
    // second time.
    if (!blendBitmaps)
        return;
    const int W = pic.width, H = pic.height;
    uint8_t* base = pic.bmp.data();
    // The row pitch W * 4 relies on the pin's picture being tightly packed BGRA.
    if (FShowMode == smRgb32) {
        for (unsigned i = 0; i < sub->num_rects; ++i)
            blend_subrect(base, W, H, W * 4, sub->rects[i]);
        return;
    }
    uint8_t* luma = base;
    const int cw = W / 2, ch = H / 2;
    if (FShowMode == smYv12) {
        // In YV12 layout the V plane follows luma and the U plane comes after it, each a quarter
        // of the luma size.
        uint8_t* v = base + W * H;
        uint8_t* u = v + cw * ch;
        for (unsigned i = 0; i < sub->num_rects; ++i)
            blend_subrect_yv12(luma, u, v, W, H, W, cw, sub->rects[i]);
        return;
    }
    // NV12: blend on a planar copy of the interleaved chroma, then interleave back.
    std::vector<uint8_t> planar(size_t(cw) * ch * 2);
    uint8_t* v = planar.data();
    uint8_t* u = v + cw * ch;
    uint8_t* uv = base + W * H;
    // NV12 stores U and V byte pairs after the luma plane.
    for (int j = 0; j < cw * ch; ++j) {
        u[j] = uv[2 * j];
        v[j] = uv[2 * j + 1];
    }
    for (unsigned i = 0; i < sub->num_rects; ++i)
        blend_subrect_yv12(luma, u, v, W, H, W, cw, sub->rects[i]);
    for (int j = 0; j < cw * ch; ++j) {
        uv[2 * j] = u[j];
        uv[2 * j + 1] = v[j];
    }
}

// Both locks are taken in the same order as in CurrentPicture, seeking first and then the pin's
// state. The outcome decides between delivering a new picture, re-sending the last one, or asking
// to be called again.
HRESULT TBCPushPinBitmap::FillBuffer(TMediaSample& sample)
{
    TFFPushSource* f = FFilter;
    if (f->FAbortRequest)
        return S_FALSE;
    enum { Retry, Fresh, Repeat } outcome = Retry;
    {
        std::lock_guard seeking(f->FSeekingLock);
        std::lock_guard shared(FSharedState);
        // A sample carrying a new media type updates the destination stride to the renderer's
        // width.
        if (sample.GetMediaType())
            FDestStride = std::abs(sample.GetMediaType()->video.bmiHeader.biWidth);
        if (mt_.formattype != TFormatType::VideoInfo)
            return E_UNEXPECTED;
        if (f->SelectPicture()) {
            // The picture moves into the pin (the queue entry gets the previous buffer to reuse).
            TVideoPicture& vp = f->FPictq[f->pictq_rindex];
            // Swapping hands the queue entry the pin's previous buffer instead of copying the
            // picture.
            std::swap(FLatestSample.bmp, vp.bmp);
            FLatestSample.pts = vp.pts;
            FLatestSample.next_pts = vp.next_pts;
            FLatestSample.duration = vp.duration;
            FLatestSample.pos = vp.pos;
            FLatestSample.width = vp.width;
            FLatestSample.height = vp.height;
            FLatestSample.serial = vp.serial;
            FLatestSample.pix_fmt = vp.pix_fmt;
            FLatestSample.allocated = true;
            // The queue entry's buffer is marked reusable only when the buffer it received matches
            // in size.
            vp.allocated = vp.bmp.size() == FLatestSample.bmp.size();
            f->NextPicture();
            if (std::isnan(FLatestSample.pts)) {
                // No time stamp (a cover picture): shown at the start of the time line.
                FLatestSample.pts = 0;
                FLatestSample.next_pts = 0;
            }
            outcome = Fresh;
        } else if (FDiscontinue && !f->FFileEof) {
            outcome = Retry;  // waiting for the first picture after a start or seek
        } else if (f->VideoInputEnded()) {
            return S_FALSE;  // the last picture has been shown: end of the video stream
        } else if (FHaveLatest) {
            outcome = Repeat;
        }
        if (outcome != Retry) {
            FHaveLatest = true;
            TVideoPicture& pic = FLatestSample;
            // Bitmap subtitles are blended once into a new picture; text subtitles are announced again
            // for every delivery.
            BlendSubtitles(pic, outcome == Fresh);
            if (f->FOnBuffer)
                f->FOnBuffer(f, pic.bmp.data(), pic.width, pic.height, outcome == Repeat);
            // The renderer reads the pin's own picture: this thread changes it only after the delivery.
            sample.Borrow(pic.bmp.data(), std::min<int>(int(pic.bmp.size()), sample.GetSize()));
            double delta;
            {
                std::lock_guard pts(f->FPTSMutex);
                // -99.0 means no time base yet. The first discontinuous sample of either pin sets
                // it, so both pins subtract the same base. For example, a first pts of 12.4 gives
                // start 0, and a next_pts of 12.44 gives a stop of 400000.
                if (FDiscontinue && f->FDeltaPTS == -99.0)
                    f->FDeltaPTS = pic.pts;
                delta = f->FDeltaPTS;
            }
            const auto start = TReferenceTime((pic.pts - delta) * 10000000.0);
            const auto stop = TReferenceTime((pic.next_pts - delta) * 10000000.0);
            sample.SetTime(start, stop);
            sample.SetSyncPoint(true);
            if (FDiscontinue) {
                sample.SetDiscontinuity(true);
                FDiscontinue = false;
            }
        }
    }
    // A new picture returns at once. A repeat sleeps and returns S_OK, and a retry sleeps and
    // returns S_RETRY_LATER.
    if (outcome == Fresh)
        return S_OK;
    // Nothing new: pace the loop while the decoder catches up.
    SleepMs(10);
    return outcome == Repeat ? S_OK : S_RETRY_LATER;
}

// ---------------------------------------------------------------- audio pin

TBCPushPinWav::TBCPushPinWav(TFFPushSource* filter) : TBCPushPin(filter) {}

// Stored under the pin's lock because GetMediaType reads both values under it.
void TBCPushPinWav::SetFormat(int channels, int samplesPerSec)
{
    std::lock_guard lock(FSharedState);
    FChannels = channels;
    FSamplesPerSec = samplesPerSec;
}

// Offers 16-bit PCM at the stored format. For example, 48000 Hz stereo gives a block align of 4
// and 192000 bytes per second.
HRESULT TBCPushPinWav::GetMediaType(int position, TMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !FFilter->HasAudio() || !FFilter->FAudioStream)
        return VFW_S_NO_MORE_ITEMS;
    if (!mt)
        return E_FAIL;
    std::lock_guard lock(FSharedState);
    *mt = TMediaType();
    mt->majortype = TMajorType::Audio;
    mt->subtype = TSubType::PCM;
    mt->formattype = TFormatType::WaveFormatEx;
    mt->bFixedSizeSamples = true;
    mt->bTemporalCompression = false;
    mt->lSampleSize = uint32_t(FChannels * 16 / 8);
    TWaveFormat& w = mt->wave;
    w.nChannels = uint16_t(FChannels);
    w.nSamplesPerSec = uint32_t(FSamplesPerSec);
    w.wBitsPerSample = 16;
    w.nBlockAlign = uint16_t(FChannels * 2);
    w.nAvgBytesPerSec = uint32_t(FSamplesPerSec) * w.nBlockAlign;
    // Six channels use the extensible format with a mask of the six low bits.
    if (FChannels == 6) {
        w.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        w.cbSize = 22;
        w.wValidBitsPerSample = 16;
        w.dwChannelMask = (1u << FChannels) - 1;
        w.subFormatPcm = true;
        mt->cbFormat = 40;
    } else {
        w.wFormatTag = WAVE_FORMAT_PCM;
        w.cbSize = 0;
        mt->cbFormat = 18;
    }
    return S_OK;
}

HRESULT TBCPushPinWav::DecideBufferSize(TMemAllocator& allocator, TAllocatorProperties& request)
{
    // Bits per second set the buffer count. For example, 44100 Hz stereo gives 1411200, divided by
    // 294912 is 4, halved is 2, and the count is never below 1.
    const int64_t bits = int64_t(mt_.wave.nSamplesPerSec) * 16 * mt_.wave.nChannels;
    request.cbBuffer = 0x9000;
    request.cBuffers = std::max(int(bits / 294912) / 2, 1);
    TAllocatorProperties actual;
    HRESULT hr = allocator.SetProperties(request, actual);
    if (Failed(hr))
        return hr;
    return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT TBCPushPinWav::FillBuffer(TMediaSample& sample)
{
    TFFPushSource* f = FFilter;
    if (f->FAbortRequest)
        return S_FALSE;
    bool wait = false;
    HRESULT result = S_OK;
    {
        std::lock_guard seeking(f->FSeekingLock);
        std::lock_guard shared(FSharedState);
        // The length is capped and then rounded down to whole frames. The frame is taken as at
        // least 1 byte so the modulo cannot divide by zero.
        int len = std::min(sample.GetSize(), MaxAudioSampleBytes);
        if (mt_.formattype != TFormatType::WaveFormatEx)
            return E_UNEXPECTED;
        const int frame = std::max(f->AudioFrameBytes(), 1);
        len -= len % frame;
        uint8_t* out = sample.GetPointer();
        int remaining = len;
        bool silent = false;
        while (remaining > 0) {
            // When the decoded buffer is used up, a new frame is decoded. A decode error ends this
            // call with E_FAIL.
            if (f->audio_buf_index >= f->FAudioBufSize) {
                int size = -1;
                try {
                    size = f->DecodeAudioFrame();
                } catch (const EPushSourceError&) {
                    return E_FAIL;
                }
                if (size < 0) {
                    // End of stream needs both end of file and no queued audio packets. Otherwise
                    // the gap is filled with silence rounded to whole frames.
                    if (f->FFileEof && (!f->FAudioQ || f->FAudioQ->NbPackets() == 0))
                        return S_FALSE;
                    f->FAudioBuf = f->FSilenceBuf;
                    f->FAudioBufSize = MaxAudioSampleBytes - MaxAudioSampleBytes % frame;
                    // After a start or seek, silence is not sent ahead of the first real sound.
                    if (FDiscontinue) {
                        wait = true;  // no silence before the first real sound
                        break;
                    }
                } else {
                    // exchange consumes the flag once, so the filters are rebuilt and the pin's
                    // type switched only once per change, before the new size is used.
                    if (f->FAudioFiltersChanged.exchange(false)) {
                        f->ConfigureAudioFilters(true);
                        SwitchToCurrentType();
                    }
                    f->FAudioBufSize = size;
                }
                f->audio_buf_index = 0;
            }
            const int n = std::min(remaining, f->FAudioBufSize - f->audio_buf_index);
            const uint8_t* src = f->FAudioBuf + f->audio_buf_index;
            // Silence is marked for timing and is not passed to the audio callback.
            if (f->FAudioBuf == f->FSilenceBuf)
                silent = true;
            else if (f->FOnAudioBuffer)
                f->FOnAudioBuffer(f, src, n);
            std::memcpy(out + (len - remaining), src, size_t(n));
            remaining -= n;
            f->audio_buf_index += n;
            // While still discontinuous with an empty packet queue, the call stops and waits
            // instead of filling the sample with silence.
            if (FDiscontinue && f->FAudioQ && f->FAudioQ->NbPackets() == 0 && f->FAudioBuf == f->FSilenceBuf) {
                wait = true;
                break;
            }
        }
        if (!wait) {
            const double bps = double(FSamplesPerSec) * FChannels * 2;
            const AVStream* st = f->FAudioStream;
            const double startTime = st ? double(f->StreamStartTimeValue(true)) * av_q2d(st->time_base) : 0.0;
            // The sample ends where the decoded buffer has been read to; the decoded frame ends at the
            // audio clock. Silence continues the time line.
            if (!std::isnan(f->FAudioClock) && (!silent || FDiscontinue))
                FPts = f->FAudioClock - startTime - double(f->FStartTime) / 1000000.0 -
                       double(f->FAudioBufSize - f->audio_buf_index) / bps - double(len) / bps;
            else
                FPts = FNextPts;
            // A discontinuity fixes the shared time base if it is unset and restarts media time at
            // this sample's pts.
            if (FDiscontinue) {
                std::lock_guard pts(f->FPTSMutex);
                if (f->FDeltaPTS == -99.0)
                    f->FDeltaPTS = FPts;
                FMediaTime = TReferenceTime(FPts * 10000000.0);
            }
            double delta;
            {
                std::lock_guard pts(f->FPTSMutex);
                delta = f->FDeltaPTS;
            }
            const auto start = TReferenceTime((FPts - delta) * 10000000.0);
            // The next sample starts where this one ends, so silence continues the time line.
            FNextPts = FPts + double(len) / bps;
            const auto stop = TReferenceTime((FNextPts - delta) * 10000000.0);
            sample.SetActualDataLength(len);
            FPts = FNextPts;
            sample.SetTime(start, stop);
            sample.SetMediaTime(FMediaTime, FMediaTime + (stop - start));
            FMediaTime += stop - start;
            sample.SetSyncPoint(true);
            if (FDiscontinue) {
                sample.SetDiscontinuity(true);
                FDiscontinue = false;
            }
        }
    }
    // Waiting leaves the sample unfilled, and the stream thread is asked to call again after 10
    // ms.
    if (wait) {
        SleepMs(10);
        return S_RETRY_LATER;
    }
    return result;
}

// ---------------------------------------------------------------- format switches and snapshots

void TFFPushSource::SwitchVideoMediaType()
{
    // The switch goes through whichever bitmap pin is currently active.
    FVideoPin.load()->SwitchToCurrentType();
}

void TFFPushSource::SwitchAudioMediaType()
{
    FAudioPin->SwitchToCurrentType();
}

// BGRA is copied as is. NV12 chroma is de-interleaved, and other formats are read as Y, V, U
// planes. Luma is offset by 16 and chroma by 128 before conversion.
bool TFFPushSource::PictureTo32(const TVideoPicture& pic, TAVPicture32& out) const
{
    const int W = pic.width, H = pic.height;
    if (W <= 0 || H <= 0 || pic.bmp.empty())
        return false;
    out.width = W;
    out.height = H;
    out.bgra.assign(size_t(W) * H * 4, 0);
    const uint8_t* src = pic.bmp.data();
    if (pic.pix_fmt == AV_PIX_FMT_BGRA) {
        std::memcpy(out.bgra.data(), src, out.bgra.size());
        return true;
    }
    const int cw = W / 2, ch = H / 2;
    std::vector<uint8_t> uPlane(size_t(cw) * ch), vPlane(size_t(cw) * ch);
    if (pic.pix_fmt == AV_PIX_FMT_NV12) {
        const uint8_t* uv = src + W * H;
        for (int i = 0; i < cw * ch; ++i) {
            uPlane[i] = uv[2 * i];
            vPlane[i] = uv[2 * i + 1];
        }
    } else {  // stored Y, V, U
        std::memcpy(vPlane.data(), src + W * H, vPlane.size());
        std::memcpy(uPlane.data(), src + W * H + cw * ch, uPlane.size());
    }
    auto clamp = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < H; ++y) {
        uint8_t* row = out.bgra.data() + size_t(y) * W * 4;
        for (int x = 0; x < W; ++x) {
            // Chroma indices are clamped for odd sizes. For example, with W 5, cw is 2 and x 4
            // maps to chroma column 1.
            const int ci = std::min(y / 2, ch - 1) * cw + std::min(x / 2, cw - 1);
            const double c = (src[y * W + x] - 16) * 1.164;
            const double u = uPlane[ci] - 128.0, v = vPlane[ci] - 128.0;
            row[x * 4 + 0] = clamp(c + 2.018 * u);
            row[x * 4 + 1] = clamp(c - 0.391 * u - 0.813 * v);
            row[x * 4 + 2] = clamp(c + 1.596 * v);
            row[x * 4 + 3] = 255;
        }
    }
    return true;
}

// Locks seeking and then each pin's state in turn, the same order FillBuffer uses. It converts the
// active pin's latest picture and returns false when that pin holds none.
bool TFFPushSource::CurrentPicture(TAVPicture32& picture)
{
    std::lock_guard lock(FSeekingLock);
    for (TBCPushPinBitmap* pin : {FVideoPinNV.get(), FVideoPinYV.get(), FVideoPinRGB.get()}) {
        std::lock_guard shared(pin->SharedState());
        if (pin == FVideoPin.load() && pin->LatestSample())
            return PictureTo32(*pin->LatestSample(), picture);
    }
    return false;
}

// Nothing is written when there is no current picture. A file name takes priority, and otherwise
// the bytes are appended to the stream if one is given. For example, a 2 x 2 picture gives 16
// pixel bytes and a 70-byte file.
void TFFPushSource::SaveToBitmap(const std::string& fileName, std::vector<uint8_t>* stream)
{
    TAVPicture32 pic;
    if (!CurrentPicture(pic))
        return;
    // A 32-bit Windows bitmap file: file header, information header, rows from the bottom.
    const uint32_t pixels = uint32_t(pic.bgra.size());
    const uint32_t fileSize = 14 + 40 + pixels;
    std::vector<uint8_t> bmp;
    bmp.reserve(fileSize);
    auto put16 = [&](uint32_t v) {
        bmp.push_back(uint8_t(v));
        bmp.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // Written low byte first, so the file starts with 'B' then 'M'.
    put16('B' | 'M' << 8);
    put32(fileSize);
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(uint32_t(pic.width));
    put32(uint32_t(pic.height));
    put16(1);
    put16(32);
    // Compression 0 and the pixel byte count follow. The last two fields are the colour counts,
    // both 0.
    put32(0);
    put32(pixels);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // A positive height in the header means rows are stored from the bottom up.
    for (int y = pic.height - 1; y >= 0; --y) {
        const uint8_t* row = pic.bgra.data() + size_t(y) * pic.width * 4;
        bmp.insert(bmp.end(), row, row + pic.width * 4);
    }
    if (!fileName.empty()) {
        std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    } else if (stream) {
        stream->insert(stream->end(), bmp.begin(), bmp.end());
    }
}
