// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures blended into frames in the frames' own pixel format: the samples the picture covers take
// the colour the scaler gives for the blend done in 32 bits, and no other sample changes.
#include "engine/FrameBlend.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using avconv::FrameBlender;

// Deleter for Frame, so each AVFrame a test makes is released with av_frame_free when its
// unique_ptr goes out of scope, including on early returns from failed assertions.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// Components are 0..255, held as int so mixes can be computed without narrowing; Filled and
// Picture cast them to uint8_t when writing bytes.
struct Rgb {
    int r, g, b;
};

// A frame of one colour, turned into the format by the scaler (BT.601 unless colorspace says more).
Frame Filled(AVPixelFormat format, int w, int h, Rgb c, AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED,
             AVColorRange range = AVCOL_RANGE_UNSPECIFIED)
{
    Frame f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    f->colorspace = colorspace;
    f->color_range = range;
    // Alignment 0 lets the library choose; on failure Filled returns null, which the parameterised
    // test checks with ASSERT_TRUE before use.
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    // Packed RGB24 source, three bytes per pixel in R, G, B order; size_t keeps w * h * 3 from
    // being computed in int.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = uint8_t(c.r);
        rgb[i + 1] = uint8_t(c.g);
        rgb[i + 2] = uint8_t(c.b);
    }
    // Source and destination have the same size, so the context only converts RGB24 into the
    // target format.
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    // Full range is chosen either by the frame's color_range or by YUVJ420P itself, so the two
    // full-range cases in the suite convert alike.
    const bool full = range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P;
    // The source table is the default with range 1 (full-range RGB); the destination table is
    // BT.709 only when the frame says so, otherwise the default. Brightness 0 and contrast and
    // saturation of 1 << 16 (1.0 in 16.16 fixed point) leave the colour otherwise untouched.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT),
                             full ? 1 : 0, 0, 1 << 16, 1 << 16);
    // Packed RGB has a single plane; the unused slots are null with stride 0.
    const uint8_t* src[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {w * 3, 0, 0, 0};
    // The expected frames are made by this same conversion, so the test compares the blender
    // against the scaler's own rounding rather than a hand-written colour formula.
    sws_scale(sws, src, srcStride, 0, h, f->data, f->linesize);
    // A new context is made and freed on each call; Filled keeps nothing between frames.
    sws_freeContext(sws);
    return f;
}

// A picture of one premultiplied colour.
struct Picture {
    // Four bytes per pixel in B, G, R, A order, with colour already multiplied by alpha.
    std::vector<uint8_t> pixels;
    // Built from pixels.data(), so the vector must stay alive and unresized for as long as the
    // layer is blended.
    TAVOverlayPicture layer;
    Picture(int w, int h, int left, int top, Rgb c, int alpha) : pixels(size_t(w) * h * 4)
    {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            // Premultiplication with integer division: b = 200 and alpha = 128 give 200 * 128 /
            // 255 = 100.
            pixels[i] = uint8_t(c.b * alpha / 255);
            pixels[i + 1] = uint8_t(c.g * alpha / 255);
            pixels[i + 2] = uint8_t(c.r * alpha / 255);
            pixels[i + 3] = uint8_t(alpha);
        }
        // The fields are the pixel pointer, width, height, row stride of w * 4 bytes, left, top
        // and a key from NewKey; PicturesAreKeptByKeyAndPlace relies on the key and the place.
        layer = {pixels.data(), w, h, w * 4, left, top, TAVOverlayPicture::NewKey()};
    }
};

// Reads one byte of a plane at (x, y) in that plane's own sample grid, so in 4:2:0 chroma both
// coordinates are already halved; the row offset is taken in ptrdiff_t before multiplying by the
// linesize.
int Sample(const AVFrame* f, int plane, int x, int y)
{
    return f->data[plane][ptrdiff_t(y) * f->linesize[plane] + x];
}

// One parameter set: the name (used as the test name), the pixel format, the colorspace and range
// given to Filled, and the picture's alpha.
struct Case {
    const char* name;
    AVPixelFormat format;
    AVColorSpace colorspace;
    AVColorRange range;
    int alpha;
};

class BlendInOwnFormat : public ::testing::TestWithParam<Case> {};

TEST_P(BlendInOwnFormat, CoveredSamplesTakeTheBlendAndNoOtherChanges)
{
    const Case& c = GetParam();
    const int w = 64, h = 48;
    const Rgb under{90, 140, 60}, over{230, 40, 200};
    // Checked first, so an unsupported format fails here instead of in the sample comparisons.
    ASSERT_TRUE(FrameBlender::Blends(c.format));
    // Two identical frames: frame is blended, before keeps the untouched values for comparison.
    Frame frame = Filled(c.format, w, h, under, c.colorspace, c.range);
    Frame before = Filled(c.format, w, h, under, c.colorspace, c.range);
    ASSERT_TRUE(frame && before);
    // At odd coordinates, so that chroma samples at its edges are shared with pixels it does not cover.
    Picture picture(21, 13, 11, 7, over, c.alpha);
    FrameBlender blender;
    // The picture covers frame columns 11 to 31 and rows 7 to 19: left 11 plus width 21 ends at
    // 32, and top 7 plus height 13 ends at 20.
    blender.Blend(frame.get(), picture.layer);

    // What the scaler makes of the colour blended in 32 bits.
    const double a = c.alpha / 255.0;
    // Straight alpha blend per channel, rounded. With alpha 128 (a = 0.502), red 90 under 230
    // gives 90 * 0.498 + 230 * 0.502 = 160.27, so 160.
    auto mix = [&](int f, int p) { return int(std::lround(f * (1 - a) + p * a)); };
    // Converted with the frame's own colorspace and range, so expected differs from frame only by
    // the blend.
    Frame expected = Filled(c.format, w, h, {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)},
                            c.colorspace, c.range);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c.format);
    int changed = 0, outside = 0, wrong = 0;
    for (int p = 0; p < 3; ++p) {
        // Chroma shifts come from the descriptor: 4:2:0 has 1 and 1, 4:2:2 has 1 and 0, 4:4:4 has
        // 0 and 0; luma is never shifted.
        const int sx = p ? d->log2_chroma_w : 0, sy = p ? d->log2_chroma_h : 0;
        // AV_CEIL_RSHIFT rounds the plane size up, as the library does for odd sizes; 64 by 48
        // divides evenly by every shift used here.
        for (int y = 0; y < AV_CEIL_RSHIFT(h, sy); ++y)
            for (int x = 0; x < AV_CEIL_RSHIFT(w, sx); ++x) {
                // The frame pixels this sample stands for, against the picture's rectangle.
                const int fx0 = x << sx, fx1 = (x + 1) << sx, fy0 = y << sy, fy1 = (y + 1) << sy;
                // touches means the sample's span overlaps the picture; inside means it lies
                // wholly within it. In 4:2:0 chroma, x = 5 spans frame columns 10 and 11, so it
                // touches but is not inside; x = 6 spans 12 and 13 and is inside.
                const bool touches = fx1 > 11 && fx0 < 32 && fy1 > 7 && fy0 < 20;
                const bool inside = fx0 >= 11 && fx1 <= 32 && fy0 >= 7 && fy1 <= 20;
                const int got = Sample(frame.get(), p, x, y), old = Sample(before.get(), p, x, y);
                if (!touches) {
                    // Any change to a sample the picture does not reach is counted as an error,
                    // with no tolerance.
                    outside += got != old;
                } else if (inside) {
                    changed += got != old;
                    // Fully covered samples must land within 2 of the scaler's value for the
                    // blended colour.
                    wrong += std::abs(got - Sample(expected.get(), p, x, y)) > 2;
                } else {  // partly covered: between the frame's value and the blend's
                    const int want = Sample(expected.get(), p, x, y);
                    // A shared edge sample mixes covered and uncovered pixels, so it only has to
                    // lie between the old and blended values, with a slack of 2 on either side.
                    wrong += got < std::min(old, want) - 2 || got > std::max(old, want) + 2;
                }
            }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(wrong, 0);
    // More than 21 * 13 / 2 = 136 covered samples must differ, so a blender that does nothing
    // cannot pass when the blend happens to round near the old values.
    EXPECT_GT(changed, 21 * 13 / 2);
}

// Cases cover alphas of 255, 200, 128 and 77, BT.709, full range set through color_range and
// through YUVJ420P, and 4:2:0, 4:2:2 and 4:4:4 subsampling.
INSTANTIATE_TEST_SUITE_P(
    Formats, BlendInOwnFormat,
    ::testing::Values(Case{"yuv420p_opaque", AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 255},
                      Case{"yuv420p_half", AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 128},
                      Case{"yuv420p_bt709", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_UNSPECIFIED, 200},
                      Case{"yuv420p_full_range", AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, 77},
                      Case{"yuvj420p", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 255},
                      Case{"yuv422p", AV_PIX_FMT_YUV422P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 128},
                      Case{"yuv444p", AV_PIX_FMT_YUV444P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 255}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(BlendInOwnFormatEdges, TransparentPixelsAndPartsOutsideTheFrameLeaveTheFrameAlone)
{
    const Rgb under{20, 200, 120};
    Frame frame = Filled(AV_PIX_FMT_YUV420P, 32, 24, under), before = Filled(AV_PIX_FMT_YUV420P, 32, 24, under);
    // Reference for the opaque corner: an opaque white picture must give exactly the scaler's
    // white.
    Frame white = Filled(AV_PIX_FMT_YUV420P, 32, 24, {255, 255, 255});
    // Hangs over the lower right corner by 6 pixels; its left half is transparent.
    Picture picture(16, 12, 22, 18, {255, 255, 255}, 255);
    // Zeroes the first 8 pixels (32 bytes) of each row; zero colour with zero alpha is fully
    // transparent in premultiplied form.
    for (int y = 0; y < 12; ++y)
        std::fill_n(picture.pixels.begin() + y * 16 * 4, 8 * 4, uint8_t(0));
    FrameBlender blender;
    blender.Blend(frame.get(), picture.layer);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            // Opaque columns start at 22 + 8 = 30 and the frame ends at 31; rows 18 to 23 lie
            // inside the frame, and the picture's other 6 rows and columns fall outside it.
            const bool covered = x >= 30 && y >= 18;  // opaque and inside the frame
            EXPECT_EQ(Sample(frame.get(), 0, x, y), Sample(covered ? white.get() : before.get(), 0, x, y))
                << x << "," << y;
        }
    // In 4:2:0 the chroma planes are 16 by 12; every sample is compared with the unblended frame.
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                // Chroma column 15 spans frame columns 30 and 31, and rows 9 to 11 span frame rows
                // 18 to 23, so these samples take the opaque blend; column 14 spans only
                // transparent columns and must stay unchanged.
                if (x == 15 && y >= 9)
                    continue;  // shares the covered corner
                EXPECT_EQ(Sample(frame.get(), p, x, y), Sample(before.get(), p, x, y)) << p << ":" << x << "," << y;
            }
}

// What is prepared from a picture is kept by its key and place: a new key or another place is
// prepared anew, not taken from what was kept.
TEST(BlendInOwnFormatEdges, PicturesAreKeptByKeyAndPlace)
{
    const Rgb under{128, 128, 128};
    // Both pictures are opaque 8 by 8 and get different keys, so a blender that recalled only the
    // place would paint the wrong colour.
    Picture red(8, 8, 0, 0, {255, 0, 0}, 255), blue(8, 8, 0, 0, {0, 0, 255}, 255);
    Frame grey = Filled(AV_PIX_FMT_YUV420P, 32, 32, under);
    Frame redFrame = Filled(AV_PIX_FMT_YUV420P, 32, 32, {255, 0, 0});
    Frame blueFrame = Filled(AV_PIX_FMT_YUV420P, 32, 32, {0, 0, 255});
    FrameBlender blender;
    // Places 0, 16, then 0 again: the return to 0 checks that a move back after a move away is
    // also prepared anew.
    for (int place : {0, 16, 0}) {
        for (Picture* p : {&red, &blue}) {
            p->layer.Left = p->layer.Top = place;
            // A new grey frame for each blend, so only the current blend can show.
            Frame frame = Filled(AV_PIX_FMT_YUV420P, 32, 32, under);
            blender.Blend(frame.get(), p->layer);
            const AVFrame* want = p == &red ? redFrame.get() : blueFrame.get();
            for (int plane = 0; plane < 3; ++plane) {
                const int shift = plane ? 1 : 0;
                // Three pixels into the picture at its current place, and at the same spot of the
                // other place, which must stay grey. Chroma halves both: place 16 gives (16 + 3)
                // >> 1 = 9.
                const int at = (place + 3) >> shift, away = ((place ? 0 : 16) + 3) >> shift;
                EXPECT_NEAR(Sample(frame.get(), plane, at, at), Sample(want, plane, at, at), 2) << place;
                EXPECT_EQ(Sample(frame.get(), plane, away, away), Sample(grey.get(), plane, away, away)) << place;
            }
        }
    }
}

// Accepted: 8-bit planar YUV with any of these subsamplings, including 4:1:0 and 4:4:0. Refused:
// semi-planar, packed YUV, RGB, 10-bit, YUV with an alpha plane, grey and palette formats.
TEST(BlendInOwnFormatEdges, OnlyEightBitPlanarYuv)
{
    for (AVPixelFormat f : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUVJ420P,
                            AV_PIX_FMT_YUV410P, AV_PIX_FMT_YUV440P})
        EXPECT_TRUE(FrameBlender::Blends(f)) << av_get_pix_fmt_name(f);
    for (AVPixelFormat f : {AV_PIX_FMT_NV12, AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P10LE,
                            AV_PIX_FMT_YUVA420P, AV_PIX_FMT_GRAY8, AV_PIX_FMT_PAL8, AV_PIX_FMT_YUYV422})
        EXPECT_FALSE(FrameBlender::Blends(f)) << av_get_pix_fmt_name(f);
}

}  // namespace
