// SPDX-License-Identifier: GPL-3.0-or-later
// The video frame hook (OnVideoFrame): the frame's rows converted to BGRA and back in bands, with
// scalers kept per band height; pictures blended into the frame in its own format.
#include "engine/AVVideoFrame.h"

#include "engine/AVConverterEngine.h"
#include "engine/FrameBlend.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>

TAVVideoFrame::TAVVideoFrame(int width, int height, int stride, double timeStamp, uint8_t* buffer, int rowUnit,
                             bool wholeOnly)
    : FBuffer(buffer), FWidth(width), FHeight(height), FStride(stride), FTimeStamp(timeStamp),
      FRowUnit(std::max(rowUnit, 1)), FWholeOnly(wholeOnly)
{}

void TAVVideoFrame::Round(int& top, int& bottom) const
{
    if (FWholeOnly) {
        top = 0;
        bottom = FHeight;
        return;
    }
    top = std::clamp(top, 0, FHeight) / FRowUnit * FRowUnit;
    bottom = std::min((std::clamp(bottom, 0, FHeight) + FRowUnit - 1) / FRowUnit * FRowUnit, FHeight);
}

uint8_t* TAVVideoFrame::Pixels(int top, int bottom)
{
    Round(top, bottom);
    if (top >= bottom)
        return FBuffer;
    if (FConvertedTop == FConvertedBottom) {
        ConvertRows(top, bottom);
        FConvertedTop = top;
        FConvertedBottom = bottom;
        return FBuffer;
    }
    // The rows converted stay one band: a gap between the two is converted too.
    if (top < FConvertedTop) {
        ConvertRows(top, FConvertedTop);
        FConvertedTop = top;
    }
    if (bottom > FConvertedBottom) {
        ConvertRows(FConvertedBottom, bottom);
        FConvertedBottom = bottom;
    }
    return FBuffer;
}

uint64_t TAVOverlayPicture::NewKey()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

bool TAVVideoFrame::Blend(const TAVOverlayPicture& picture)
{
    if (!BlendsInPlace())
        return false;
    int top = std::max(picture.Top, 0), bottom = std::min(picture.Top + picture.Height, FHeight);
    if (!picture.Pixels || top >= bottom || picture.Left >= FWidth || picture.Left + picture.Width <= 0)
        return true;  // nothing of it is inside the frame
    BlendPicture(picture);
    ++FBlended;
    // Rows converted already show the blend: those the picture covers are converted again.
    Round(top, bottom);
    top = std::max(top, FConvertedTop);
    bottom = std::min(bottom, FConvertedBottom);
    if (top < bottom)
        ConvertRows(top, bottom);
    return true;
}

void TAVVideoFrame::Changed(int top, int bottom)
{
    Round(top, bottom);
    if (top >= bottom)
        return;
    if (!IsChanged()) {
        FChangedTop = top;
        FChangedBottom = bottom;
    } else {
        FChangedTop = std::min(FChangedTop, top);
        FChangedBottom = std::max(FChangedBottom, bottom);
    }
}

namespace avconv {

void PictureRows::Reset(int w, int h, int fmt)
{
    scalers.clear();
    width = w;
    height = h;
    format = fmt;
    stride = (w * 4 + 63) / 64 * 64;
    bgra.reset(w > 0 && h > 0 ? static_cast<uint8_t*>(av_malloc(size_t(stride) * size_t(h))) : nullptr);
}

PictureRows::Scaler& PictureRows::ScalerFor(int rows)
{
    auto found = std::find_if(scalers.begin(), scalers.end(), [&](const Scaler& sc) { return sc.rows == rows; });
    if (found != scalers.end())
        return *found;
    // A few band heights are in use at a time (the overlay's band, the whole picture for a preview).
    constexpr size_t kKept = 4;
    if (scalers.size() == kKept)
        scalers.erase(scalers.begin());
    Scaler sc;
    sc.rows = rows;
    sc.to.reset(sws_getContext(width, rows, AVPixelFormat(format), width, rows, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr,
                               nullptr, nullptr));
    sc.from.reset(sws_getContext(width, rows, AV_PIX_FMT_BGRA, width, rows, AVPixelFormat(format), SWS_BICUBIC, nullptr,
                                 nullptr, nullptr));
    if (!sc.to || !sc.from)
        throw TAVConvertError("cannot allocate memory for frame");
    scalers.push_back(std::move(sc));
    return scalers.back();
}

namespace {

bool WholeOnly(const AVPixFmtDescriptor* d)
{
    return !d || (d->flags &
                  (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER));
}

// How many picture rows share a row of this plane (the chroma planes of subsampled formats).
int PlaneShift(const AVPixFmtDescriptor* d, int plane)
{
    if (d->nb_components < 3 || plane == d->comp[0].plane)
        return 0;
    return plane == d->comp[1].plane || plane == d->comp[2].plane ? d->log2_chroma_h : 0;
}

// The frame handed to OnVideoFrame: converts through the stream's PictureRows.
class FrameRows final : public TAVVideoFrame {
public:
    FrameRows(PictureRows& rows, AVFrame* frame, double timeStamp, const AVPixFmtDescriptor* desc)
        : TAVVideoFrame(frame->width, frame->height, rows.stride, timeStamp, rows.bgra.get(), 1 << desc->log2_chroma_h,
                        WholeOnly(desc)),
          FRows(rows), FFrame(frame), FDesc(desc)
    {}

    // Converts the changed rows back into the frame.
    void WriteBack()
    {
        int top = ChangedTop(), bottom = ChangedBottom();
        Pixels(top, bottom);  // rows rounded out around the changed ones must hold this frame too
        Round(top, bottom);
        if (av_frame_make_writable(FFrame) < 0)
            throw TAVConvertError("cannot allocate memory for frame");
        uint8_t* planes[4];
        int strides[4];
        PlaneRows(top, planes, strides);
        const uint8_t* src[4] = {FBuffer + ptrdiff_t(top) * Stride(), nullptr, nullptr, nullptr};
        int srcStride[4] = {Stride(), 0, 0, 0};
        sws_scale(FRows.ScalerFor(bottom - top).from.get(), src, srcStride, 0, bottom - top, planes, strides);
    }

protected:
    bool CanBlend() const override { return FrameBlender::Blends(FFrame->format); }
    void BlendPicture(const TAVOverlayPicture& picture) override
    {
        if (av_frame_make_writable(FFrame) < 0)
            throw TAVConvertError("cannot allocate memory for frame");
        FRows.blender.Blend(FFrame, picture);
    }

    void ConvertRows(int top, int bottom) override
    {
        uint8_t* planes[4];
        int strides[4];
        PlaneRows(top, planes, strides);
        uint8_t* dst[4] = {FBuffer + ptrdiff_t(top) * Stride(), nullptr, nullptr, nullptr};
        int dstStride[4] = {Stride(), 0, 0, 0};
        sws_scale(FRows.ScalerFor(bottom - top).to.get(), planes, strides, 0, bottom - top, dst, dstStride);
    }

private:
    // The frame's planes from picture row top on (a paletted picture is only ever whole).
    void PlaneRows(int top, uint8_t* planes[4], int strides[4]) const
    {
        for (int p = 0; p < 4; ++p) {
            planes[p] = FFrame->data[p];
            strides[p] = FFrame->linesize[p];
            if (planes[p] && top > 0)
                planes[p] += ptrdiff_t(strides[p]) * (top >> PlaneShift(FDesc, p));
        }
    }

    PictureRows& FRows;
    AVFrame* FFrame;
    const AVPixFmtDescriptor* FDesc;
};

}  // namespace

double Engine::VideoFrameTime(OutputStream& ost)
{
    InputStream* sist = SyncStream(ost);
    return sist && sist->pts != AV_NOPTS_VALUE ? double(sist->pts) / AV_TIME_BASE : OutputStreamTime(ost);
}

void Engine::VideoFrameHook(OutputStream& ost, AVFrame* frame)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc || frame->width <= 0 || frame->height <= 0)
        return;
    if (!ost.picture_rows)
        ost.picture_rows = std::make_unique<PictureRows>();
    PictureRows& rows = *ost.picture_rows;
    if (rows.width != frame->width || rows.height != frame->height || rows.format != frame->format)
        rows.Reset(frame->width, frame->height, frame->format);
    if (!rows.bgra)
        throw TAVConvertError("cannot allocate memory for frame");
    FrameRows view(rows, frame, VideoFrameTime(ost), desc);
    // The pixel shape the output is given: the aspect asked for, else the one the filters left.
    const AVRational sar = ost.frame_aspect_set ? av_d2q(ost.frame_aspect_ratio * frame->height / frame->width, 255)
                                                : frame->sample_aspect_ratio;
    view.SetPixelAspect(sar.num, sar.den);
    converter.OnVideoFrame(&converter, view);
    if (view.IsChanged())
        view.WriteBack();
}

}  // namespace avconv
