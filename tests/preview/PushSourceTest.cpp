// SPDX-License-Identifier: GPL-3.0-or-later
// Parts of the preview source that need no playing graph: picture sizes, media types, subtitle blends,
// the persisted layout and the seeking interface's bookkeeping.
#include "preview/PushSource.h"
#include "preview/PushSourcePins.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace playback;

TEST(PushSource, OutputPictureSizeIsRoundedToFour)
{
    // Each pair is input side and expected output: 1918/4 = 479.5 rounds up to 1920, 321/4 = 80.25
    // rounds down to 320, 718 goes to 720. Both 0 and 2 give 4, so the result is never below four.
    const std::pair<int, int> cases[] = {{1918, 1920}, {1920, 1920}, {1080, 1080}, {2, 4},
                                         {0, 4},       {321, 320},   {718, 720}};
    for (auto [in, out] : cases)
        EXPECT_EQ(TFFPushSource::OutputPictureSide(in), out) << in;
}

namespace {

// A 1-colour rectangle with one palette entry.
struct Rect {
    // Builds a paletted AVSubtitleRect: a w*h plane of 8-bit indices, all zero, so every pixel
    // uses palette entry 0, which holds argb. The rect points into this object's own buffers, so a
    // copy or a move would leave its pointers aimed at the original's storage.
    explicit Rect(int x, int y, int w, int h, uint32_t argb)
    {
        pixels.assign(size_t(w) * h, 0);
        rect.x = x;
        rect.y = y;
        rect.w = w;
        rect.h = h;
        rect.nb_colors = 1;
        palette[0] = argb;
        rect.data[0] = pixels.data();
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        // Rows are packed, so the stride of the index plane equals the width.
        rect.linesize[0] = w;
    }
    AVSubtitleRect rect{};
    std::vector<uint8_t> pixels;
    uint32_t palette[4] = {};
};

}  // namespace

TEST(PushSource, SubtitleRectanglesAreClippedToThePicture)
{
    const int W = 8, H = 4;
    // With an 8-pixel-wide picture, a 20-wide rectangle covers columns 0 to 7. A 4-wide one at x =
    // 6 covers 4 to 7, so a rectangle that would cross the right edge is moved left to end there
    // (8 - 4 = 4) rather than cut. A zero-alpha entry leaves the picture black.
    struct Case {
        const char* name;
        int x, y, w, h;
        uint32_t argb;
        int firstCovered, lastCovered;  // columns on row 0 that turn white
    } cases[] = {
        {"inside", 2, 0, 3, 1, 0xFFFFFFFF, 2, 4},
        {"wider than the picture", 0, 0, 20, 1, 0xFFFFFFFF, 0, 7},
        {"past the right edge", 6, 0, 4, 1, 0xFFFFFFFF, 4, 7},
        {"transparent", 0, 0, 8, 1, 0x00FFFFFF, -1, -1},
    };
    for (const Case& c : cases) {
        // A fresh black 8x4 picture for each case, 4 bytes per pixel, so the stride is 32 bytes.
        std::vector<uint8_t> picture(W * H * 4, 0);
        Rect r(c.x, c.y, c.w, c.h, c.argb);
        blend_subrect(picture.data(), W, H, W * 4, &r.rect);
        for (int x = 0; x < W; ++x) {
            const bool covered = x >= c.firstCovered && x <= c.lastCovered;
            // Byte 0 of each pixel on row 0 must reach 255 where covered. Byte 3 must stay 0, so
            // the blend writes the colour bytes and never the fourth.
            EXPECT_EQ(picture[size_t(x) * 4], covered ? 255 : 0) << c.name << " column " << x;
            EXPECT_EQ(picture[size_t(x) * 4 + 3], 0) << "alpha byte untouched";
        }
    }
}

TEST(PushSource, YuvBlendCoversLumaAndChromaBlocks)
{
    const int W = 8, H = 4;
    // Luma starts at 16 and chroma at the neutral 128. Each chroma plane is 4x2, one sample per
    // 2x2 luma block.
    std::vector<uint8_t> y(W * H, 16), u(W / 2 * H / 2, 128), v(W / 2 * H / 2, 128);
    // Opaque entry: Y 235, U 16, V 240 (alpha, Y, U, V from the highest byte down).
    Rect r(1, 0, 2, 2, 0xFFEB10F0);
    // The luma stride is W and the chroma stride is W/2. The rectangle spans luma columns 1 and 2
    // on rows 0 and 1.
    blend_subrect_yv12(y.data(), u.data(), v.data(), W, H, W, W / 2, &r.rect);
    EXPECT_EQ(y[1], 235);
    EXPECT_EQ(y[2], 235);
    EXPECT_EQ(y[0], 16);
    EXPECT_EQ(y[3], 16);
    // Chroma blocks 0 and 1 are each half covered (two pixels): half the alpha.
    EXPECT_EQ(u[0], u[1]);
    EXPECT_LT(u[0], 128);
    EXPECT_GT(v[0], 128);
    EXPECT_EQ(u[2], 128);
}

TEST(PushSource, PersistedLayoutHoldsTheFileName)
{
    TFFPushSource source;
    std::stringstream empty;
    // A newly made source throws on save instead of writing to the stream.
    EXPECT_THROW(source.SavePersisted(empty, true), EPushSourceError);
    std::stringstream short1("\x02");
    // A single byte is shorter than the 4-byte count that starts the layout.
    EXPECT_THROW(source.LoadPersisted(short1), EPushSourceError);
    // The count byte 0x0A announces 10 name bytes, but only 6 follow, so loading throws.
    std::string layout("\x0A\0\0\0a\0\xE9\0b\0", 10);
    std::stringstream shortName(layout);
    EXPECT_THROW(source.LoadPersisted(shortName), EPushSourceError) << "ten bytes announced, six there";

    // A count of 8 followed by exactly 8 bytes: 12 in all.
    std::stringstream in(std::string("\x08\0\0\0a\0\xE9\0b\0\0\0", 12));
    source.LoadPersisted(in);
    // After a load IsDirty reports S_OK; after saving with true it reports S_FALSE.
    EXPECT_EQ(source.IsDirty(), S_OK);
    std::stringstream out;
    source.SavePersisted(out, true);
    // The round trip reproduces the input byte for byte, trailing zero pair included.
    EXPECT_EQ(out.str(), in.str());
    EXPECT_EQ(source.IsDirty(), S_FALSE);
    uint64_t size = 0;
    source.GetSizeMax(&size);
    // 12 = the 4-byte count plus the 8 name bytes.
    EXPECT_EQ(size, 12u);
}

TEST(PushSource, SeekingInterfaceBookkeeping)
{
    TFFPushSource source;
    uint32_t caps = 0;
    source.GetCapabilities(&caps);
    // 0x37 is binary 110111, so bit 0x8 is not among the capabilities and asking for it gives
    // S_FALSE.
    EXPECT_EQ(caps, 0x37u);
    uint32_t ask = 0x8;
    EXPECT_EQ(source.CheckCapabilities(&ask), S_FALSE);
    EXPECT_EQ(source.SetTimeFormat(TTimeFormat::Frame), E_INVALIDARG);
    EXPECT_EQ(source.IsFormatSupported(TTimeFormat::MediaTime), S_OK);
    int64_t dummy = 0;
    EXPECT_EQ(source.GetCurrentPosition(&dummy), E_NOTIMPL);
    int64_t stop = 5 * UNITS;
    // Only the stop pointer is passed. Adding bit 0x10 to absolute positioning makes the whole
    // call fail.
    EXPECT_EQ(source.SetPositions(nullptr, 0, &stop, 0x10 | AM_SEEKING_AbsolutePositioning), E_INVALIDARG);
    EXPECT_EQ(source.SetPositions(nullptr, 0, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
    EXPECT_EQ(source.SetRate(2.0), S_OK);
    int64_t current = 0, reported = 0;
    // The second output of GetPositions gives back the stop position that was set.
    source.GetPositions(&current, &reported);
    EXPECT_EQ(reported, 5 * UNITS) << "the stop position is recorded";
    double rate = 0;
    source.GetRate(&rate);
    EXPECT_EQ(rate, 2.0);
}

TEST(PushSource, MediaTypesOfThePins)
{
    testsupport::TempDir dir;
    struct Case {
        int channels;
        uint16_t tag;
        uint32_t cbFormat;
        uint32_t mask;
        int buffers;
    } cases[] = {{2, WAVE_FORMAT_PCM, 18, 0, 2}, {6, WAVE_FORMAT_EXTENSIBLE, 40, 0x3F, 7}};
    for (const Case& c : cases) {
        const std::string file = dir.file("s" + std::to_string(c.channels) + ".mkv");
        testsupport::ClipShape shape;
        shape.channels = c.channels;
        shape.sampleRate = c.channels == 2 ? 44100 : 48000;
        shape.video = c.channels == 2;
        shape.width = 1918;
        shape.height = 1080;
        shape.seconds = 1;
        shape.codecArgs = {"-c:v", "mpeg4", "-c:a", "pcm_s16le"};
        ASSERT_TRUE(testsupport::MakeClip(file, shape));
        TFFPushSource source;
        // With eight speakers allowed, the six channels are expected unmixed; the test below with
        // two speakers expects a mixdown.
        source.SetSpeaker(8);
        ASSERT_EQ(source.Load(file.c_str(), nullptr), S_OK);
        TMediaType mt;
        ASSERT_EQ(source.GetPin(3)->GetMediaType(0, &mt), S_OK);
        EXPECT_EQ(mt.wave.wFormatTag, c.tag);
        EXPECT_EQ(mt.cbFormat, c.cbFormat);
        EXPECT_EQ(mt.wave.dwChannelMask, c.mask);
        // 16-bit samples: 2 bytes per channel, so 4 for stereo and 12 for six channels.
        EXPECT_EQ(mt.wave.nBlockAlign, c.channels * 2);
        // Index 1 already yields VFW_S_NO_MORE_ITEMS, so the audio pin offers exactly one type.
        EXPECT_EQ(source.GetPin(3)->GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);
        if (c.channels == 2) {
            ASSERT_EQ(source.GetPin(0)->GetMediaType(0, &mt), S_OK);
            EXPECT_EQ(mt.video.bmiHeader.biWidth, 1920) << "1918 rounds to 1920";
            EXPECT_EQ(mt.video.bmiHeader.biCompression, FOURCC_NV12);
            // 400000 units of 100 ns is 40 ms, 25 pictures per second. NV12 holds a full luma
            // plane plus half as much chroma: 1920*1080*3/2 = 3110400 bytes.
            EXPECT_EQ(mt.video.AvgTimePerFrame, 400000);
            EXPECT_EQ(mt.lSampleSize, 1920u * 1080 * 3 / 2);
            // A negative index is an error, whereas an index past the end gives
            // VFW_S_NO_MORE_ITEMS.
            EXPECT_EQ(source.GetPin(0)->GetMediaType(-1, &mt), E_INVALIDARG);
        } else {
            EXPECT_EQ(source.GetPin(0)->GetMediaType(0, &mt), VFW_S_NO_MORE_ITEMS) << "no video stream";
            EXPECT_EQ(source.VideoStreamIndex(), -1);
        }
    }
}

TEST(PushSource, SixChannelsAreMixedDownForTwoSpeakers)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("six.mkv");
    testsupport::ClipShape shape;
    shape.channels = 6;
    shape.sampleRate = 48000;
    shape.video = false;
    shape.seconds = 1;
    shape.codecArgs = {"-c:a", "pcm_s16le"};
    ASSERT_TRUE(testsupport::MakeClip(file, shape));
    TFFPushSource source;
    // Two speakers: the pin's format says 2 channels while Channels still reports the decoder's 6,
    // so the mixdown happens between decoder and pin.
    source.SetSpeaker(2);
    ASSERT_EQ(source.Load(file.c_str(), nullptr), S_OK);
    TMediaType mt;
    ASSERT_EQ(source.GetPin(3)->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(mt.wave.nChannels, 2);
    EXPECT_EQ(source.Channels(), 6) << "the decoder's channels";
}
