// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/FrameBlend.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace avconv {

namespace {

// The yuvj formats count as full range whatever color_range says. Any other format is full only
// when flagged JPEG range, so an unspecified range counts as limited.
bool FullRange(const AVFrame* frame)
{
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

// The red and blue weights of luma for the frame's colour matrix; BT.601 where it names none, as
// the scaler assumes.
void LumaWeights(int colorspace, double& kr, double& kb)
{
    switch (colorspace) {
    case AVCOL_SPC_BT709:
        kr = 0.2126, kb = 0.0722;
        break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        kr = 0.2627, kb = 0.0593;
        break;
    case AVCOL_SPC_SMPTE240M:
        kr = 0.212, kb = 0.087;
        break;
    case AVCOL_SPC_FCC:
        kr = 0.30, kb = 0.11;
        break;
    default:
        kr = 0.299, kb = 0.114;
        break;
    }
}

}  // namespace

// Only planar formats with exactly three components, each alone in planes 0, 1 and 2 at 8 bits,
// are accepted. So nv12 (chroma sharing a plane), alpha, gray and planar RGB formats are rejected,
// and Blend can write one byte per sample by plain row offsets.
bool FrameBlender::Blends(int format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
    if (!d || d->nb_components != 3 || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                     AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BE)))
        return false;
    // Each component must be a whole byte at the start of each sample: step 1, no shift, no
    // offset.
    for (int c = 0; c < 3; ++c)
        if (d->comp[c].plane != c || d->comp[c].depth != 8 || d->comp[c].step != 1 || d->comp[c].shift != 0 ||
            d->comp[c].offset != 0)
            return false;
    return true;
}

// Precomputes for each plane the premultiplied contribution (value) and the average alpha
// (coverage) of each sample the picture touches. Blend then only has to compute value + dst x (255
// - coverage), divided by 255 with rounding.
FrameBlender::Prepared FrameBlender::Prepare(const AVFrame* frame, const TAVOverlayPicture& picture)
{
    Prepared out;
    // These fields are the ones PreparedFor compares to reuse a preparation.
    out.key = picture.Key;
    out.left = picture.Left;
    out.top = picture.Top;
    out.frameWidth = frame->width;
    out.frameHeight = frame->height;
    out.format = frame->format;
    out.colorspace = frame->colorspace;
    out.range = frame->color_range;

    // The picture's part inside the frame, in frame pixels.
    const int x0 = std::max(picture.Left, 0), x1 = std::min(picture.Left + picture.Width, frame->width);
    const int y0 = std::max(picture.Top, 0), y1 = std::min(picture.Top + picture.Height, frame->height);
    // A picture with no part inside the frame leaves planes empty, so Blend writes nothing.
    if (!picture.Pixels || x0 >= x1 || y0 >= y1)
        return out;

    double kr, kb;
    LumaWeights(frame->colorspace, kr, kb);
    const double kg = 1 - kr - kb;
    const bool full = FullRange(frame);
    // Limited range maps luma into 16..235 (scale 219/255, offset 16) and chroma into 128 plus or
    // minus 112 (scale 224/255); full range uses 0..255.
    const double lumaScale = full ? 1 : 219.0 / 255, lumaOffset = full ? 0 : 16;
    const double chromaScale = full ? 1 : 224.0 / 255;
    // A premultiplied pixel's share of a sample: offset x alpha + the weighted colours.
    auto share = [&](int plane, const uint8_t* bgra) {
        // The colours are premultiplied, so luma and the colour differences already carry alpha;
        // only the offsets are scaled by a. For example, opaque white in limited range gives 16 +
        // 219 = 235 on plane 0 and 128 on both chroma planes.
        const double b = bgra[0], g = bgra[1], r = bgra[2], a = bgra[3] / 255.0;
        const double luma = kr * r + kg * g + kb * b;
        switch (plane) {
        case 0:
            return lumaOffset * a + lumaScale * luma;
        case 1:
            return 128 * a + chromaScale * (b - luma) / (2 * (1 - kb));
        default:
            return 128 * a + chromaScale * (r - luma) / (2 * (1 - kr));
        }
    };

    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    out.planes.resize(3);
    for (int p = 0; p < 3; ++p) {
        const int sx = p ? d->log2_chroma_w : 0, sy = p ? d->log2_chroma_h : 0;
        Plane& pl = out.planes[size_t(p)];
        // Left and top round down and the far edges round up, so partly covered samples are
        // included. With a shift of 1, x0 3 and x1 9 give left 1 and width 5 - 1 = 4.
        pl.left = x0 >> sx;
        pl.top = y0 >> sy;
        pl.width = ((x1 + (1 << sx) - 1) >> sx) - pl.left;
        pl.height = ((y1 + (1 << sy) - 1) >> sy) - pl.top;
        pl.value.assign(size_t(pl.width) * size_t(pl.height), 0);
        pl.coverage.assign(pl.value.size(), 0);
        // Each row starts with first past its end and last at 0, so a row with no covered sample
        // has first >= last and Blend skips it.
        pl.first.assign(size_t(pl.height), pl.width);
        pl.last.assign(size_t(pl.height), 0);
        for (int row = 0; row < pl.height; ++row) {
            // The frame rows and columns this sample stands for (fewer at the frame's edge).
            const int fy0 = (pl.top + row) << sy, fy1 = std::min(fy0 + (1 << sy), frame->height);
            for (int col = 0; col < pl.width; ++col) {
                const int fx0 = (pl.left + col) << sx, fx1 = std::min(fx0 + (1 << sx), frame->width);
                double value = 0, alpha = 0;
                // Sums shares and alpha only over the frame pixels of this sample that lie inside
                // the picture.
                for (int y = std::max(fy0, y0); y < std::min(fy1, y1); ++y)
                    for (int x = std::max(fx0, x0); x < std::min(fx1, x1); ++x) {
                        const uint8_t* px = picture.Pixels + ptrdiff_t(y - picture.Top) * picture.Stride +
                                            ptrdiff_t(x - picture.Left) * 4;
                        value += share(p, px);
                        alpha += px[3];
                    }
                // Frame pixels of the sample that the picture does not cover are not drawn on.
                const double n = double((fy1 - fy0) * (fx1 - fx0));
                // The division is by every frame pixel of the sample, so coverage is an average. A
                // 2x2 chroma sample with one opaque pixel covered gets 255 / 4, rounded to 64.
                const int coverage = std::clamp(int(std::lround(alpha / n)), 0, 255);
                if (!coverage)
                    continue;
                const size_t i = size_t(row) * size_t(pl.width) + size_t(col);
                pl.coverage[i] = uint8_t(coverage);
                // The value is kept times 255 so that Blend divides once. Capping it at coverage x
                // 255 keeps the blend at most (c x 255 + 255 x (255 - c) + 127) / 255 = 255.
                pl.value[i] = uint16_t(std::clamp(std::lround(value / n * 255), 0L, long(coverage) * 255));
                // Marks the span of covered columns in this row, which is the only span Blend
                // touches.
                pl.first[size_t(row)] = std::min(pl.first[size_t(row)], col);
                pl.last[size_t(row)] = col + 1;
            }
        }
    }
    return out;
}

const FrameBlender::Prepared& FrameBlender::PreparedFor(const AVFrame* frame, const TAVOverlayPicture& picture)
{
    // A preparation is reused only when the picture's key and position and every frame property
    // Prepare reads all match; anything else is prepared again.
    auto found = std::find_if(prepared_.begin(), prepared_.end(), [&](const Prepared& p) {
        return p.key == picture.Key && p.left == picture.Left && p.top == picture.Top && p.frameWidth == frame->width &&
               p.frameHeight == frame->height && p.format == frame->format && p.colorspace == frame->colorspace &&
               p.range == frame->color_range;
    });
    if (found != prepared_.end())
        return *found;
    // A few pictures are in use at a time (a watermark, a subtitle text).
    constexpr size_t kKept = 4;
    // When four are kept, the earliest entry is dropped first. The reference returned therefore
    // stays valid only until the next call, which may erase or move entries.
    if (prepared_.size() == kKept)
        prepared_.erase(prepared_.begin());
    prepared_.push_back(Prepare(frame, picture));
    return prepared_.back();
}

void FrameBlender::Blend(AVFrame* frame, const TAVOverlayPicture& picture)
{
    // The frame must already be writable and in a format Blends accepts, since samples are written
    // as single bytes.
    const Prepared& prepared = PreparedFor(frame, picture);
    for (size_t p = 0; p < prepared.planes.size(); ++p) {
        const Plane& pl = prepared.planes[p];
        for (int row = 0; row < pl.height; ++row) {
            const int first = pl.first[size_t(row)], last = pl.last[size_t(row)];
            // first and last are column offsets from pl.left, so dst points at the prepared area's
            // left edge in this plane's row.
            uint8_t* dst = frame->data[p] + ptrdiff_t(pl.top + row) * frame->linesize[p] + pl.left;
            const uint16_t* value = pl.value.data() + size_t(row) * size_t(pl.width);
            const uint8_t* coverage = pl.coverage.data() + size_t(row) * size_t(pl.width);
            // A sample the picture leaves uncovered keeps its value: (0 + d x 255 + 127) / 255 = d.
            for (int x = first; x < last; ++x)
                dst[x] = uint8_t((unsigned(value[x]) + unsigned(dst[x]) * (255u - coverage[x]) + 127u) / 255u);
        }
    }
}

}  // namespace avconv
