// SPDX-License-Identifier: GPL-3.0-or-later
// The watermark blend, and what the frame handler changes in frames and shows in the preview.
#include "batch/FrameOverlay.h"
#include "batch/Watermark.h"
#include "subtitles/SubtitleReader.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QImage Filled(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

TEST(WatermarkBlend, ColourKeyAndOpacity)
{
    QImage frame = Filled(40, 30, QColor(100, 100, 100));
    QImage wm(3, 1, QImage::Format_ARGB32);
    wm.setPixel(0, 0, qRgb(16, 40, 16));  // red and blue are the key's: not drawn
    wm.setPixel(1, 0, qRgb(20, 40, 20));  // blended
    wm.setPixel(2, 0, qRgb(200, 200, 200));
    TWatermark::Blend(frame, wm, 0.5);
    // Lower right corner: column 40 - 3 - 10 = 27, row 30 - 1 - 10 = 19.
    EXPECT_EQ(QColor(frame.pixel(27, 19)), QColor(100, 100, 100));
    EXPECT_EQ(QColor(frame.pixel(28, 19)), QColor(60, 70, 60));
    EXPECT_EQ(QColor(frame.pixel(29, 19)), QColor(150, 150, 150));
    EXPECT_EQ(QColor(frame.pixel(29, 18)), QColor(100, 100, 100));
    EXPECT_EQ(QColor(frame.pixel(30, 19)), QColor(100, 100, 100));
}

TEST(WatermarkBlend, LargerThanTheFrameStaysInside)
{
    // Placed 10 pixels from the lower right corner, a 15 x 15 watermark starts 5 pixels outside a 20 x 20 frame.
    QImage frame = Filled(20, 20, QColor(0, 0, 0));
    QImage wm = Filled(15, 15, QColor(255, 255, 255));
    TWatermark::Blend(frame, wm, 1.0);
    EXPECT_EQ(QColor(frame.pixel(0, 0)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(frame.pixel(9, 9)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(frame.pixel(10, 10)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(frame.pixel(19, 0)), QColor(0, 0, 0));
}

TEST(WatermarkPicture, BuiltOnceFromTheFirstText)
{
    TWatermark w;
    QImage frame = Filled(320, 240, QColor(50, 50, 50));
    w.DrawWatermark(frame, "FIRST TEXT", 0.5);
    const int width = w.Picture().width();
    EXPECT_EQ(QColor(w.Picture().pixel(0, 0)), QColor(16, 32, 16));
    QImage again = Filled(320, 240, QColor(50, 50, 50));
    w.DrawWatermark(again, "X", 0.5);
    EXPECT_EQ(w.Picture().width(), width);
    EXPECT_EQ(again, frame);
}

// A frame of one colour as the engine offers it: rows are converted into the picture when asked for, and
// the rows marked changed go back into the frame when the handler has returned (WriteBack).
struct Frame : TAVVideoFrame {
    Frame(int w, int h, uint8_t b, uint8_t g, uint8_t r, double timeStamp = 0)
        : TAVVideoFrame(w, h, w * 4, timeStamp, new uint8_t[size_t(w) * h * 4]), source(size_t(w) * h * 4)
    {
        picture.reset(FBuffer);
        for (size_t i = 0; i < source.size(); i += 4) {
            source[i] = b;
            source[i + 1] = g;
            source[i + 2] = r;
            source[i + 3] = 255;
        }
    }
    void ConvertRows(int top, int bottom) override
    {
        std::memcpy(FBuffer + size_t(top) * Stride(), source.data() + size_t(top) * Stride(),
                    size_t(bottom - top) * Stride());
    }
    void WriteBack()
    {
        if (IsChanged())
            std::memcpy(source.data() + size_t(ChangedTop()) * Stride(), FBuffer + size_t(ChangedTop()) * Stride(),
                        size_t(ChangedBottom() - ChangedTop()) * Stride());
    }
    std::unique_ptr<uint8_t[]> picture;
    std::vector<uint8_t> source;  // the frame that is encoded
};

class Overlay : public ::testing::Test {
protected:
    TSubtitleRenderer renderer;
    TWatermark watermark;
    TFrameOverlay overlay{renderer, watermark};
    int shown = 0;
    QSize shownSize;
    void SetUp() override
    {
        overlay.ShowPreview = [this](const QImage& picture, double) {
            ++shown;
            shownSize = picture.size();
        };
        overlay.ResetFrameCounter();
        overlay.ResetCueCursor();
        renderer.ResetRunning();
    }
};

TEST_F(Overlay, NothingToDrawLeavesTheFrameAloneAndConvertsNothing)
{
    Frame f(64, 48, 10, 20, 30);
    const std::vector<uint8_t> before = f.source;
    TOverlayJob job;
    EXPECT_FALSE(overlay.AVConverterVideoBuffer(f, job));
    EXPECT_EQ(f.ConvertedRows(), 0);
    EXPECT_FALSE(f.IsChanged());
    EXPECT_EQ(overlay.ConvertedFrames(), 0);
    EXPECT_EQ(f.source, before);
}

TEST_F(Overlay, EveryNinetiethFrameOfAShownJob)
{
    TOverlayJob job;
    job.Show = true;
    for (int i = 0; i < 270; ++i) {
        Frame f(64, 48, 10, 20, 30, i / 25.0);
        overlay.AVConverterVideoBuffer(f, job);
        EXPECT_EQ(f.ConvertedRows(), (i + 1) % 90 == 0 ? 48 : 0) << i;  // a shown frame is converted whole
        EXPECT_FALSE(f.IsChanged());
    }
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(shownSize, QSize(64, 48));
    EXPECT_EQ(overlay.ConvertedFrames(), 3);
    job.Show = false;
    for (int i = 0; i < 180; ++i) {
        Frame f(64, 48, 10, 20, 30, i / 25.0);
        overlay.AVConverterVideoBuffer(f, job);
    }
    EXPECT_EQ(shown, 3);
}

TEST_F(Overlay, WatermarkConvertsAndWritesBackOnlyItsRows)
{
    TOverlayJob job;
    job.WatermarkOn = true;
    job.WatermarkText = "MOVELTA";
    job.WatermarkOpacity = 0.5;
    Frame f(640, 480, 100, 100, 100);
    const std::vector<uint8_t> before = f.source;
    EXPECT_TRUE(overlay.AVConverterVideoBuffer(f, job));
    f.WriteBack();
    const int height = watermark.Picture().height();
    ASSERT_GT(height, 0);
    // The box sits 10 rows above the bottom: its rows only, on every frame.
    EXPECT_EQ(f.ChangedTop(), 480 - 10 - height);
    EXPECT_EQ(f.ChangedBottom(), 480 - 10);
    EXPECT_EQ(f.ConvertedRows(), height);
    EXPECT_NE(f.source, before);
    for (int y : {0, 480 - 11 - height, 480 - 10, 479})
        EXPECT_TRUE(std::equal(f.source.begin() + y * 640 * 4, f.source.begin() + (y + 1) * 640 * 4,
                               before.begin() + y * 640 * 4))
            << "row " << y;
    Frame next(640, 480, 100, 100, 100, 0.04);
    EXPECT_TRUE(overlay.AVConverterVideoBuffer(next, job));
    EXPECT_EQ(overlay.ConvertedFrames(), 2);
}

TEST_F(Overlay, SubtitleDrawnFromItsStartUntilItsTimeEnds)
{
    overlay.Cues = {{2000, "HELLO"}, {60000, "LATER"}};
    renderer.Settings.SetIQNapisow(false);
    renderer.Settings.SetNapisyCzas(2);
    renderer.NapisyCzasChange();
    TOverlayJob job;
    job.SubtitleOn = true;
    job.SourceDurationMs = 70000;
    int converted = 0;
    auto frameChanged = [&](double t) {
        Frame f(320, 240, 40, 40, 40, t);
        const std::vector<uint8_t> before = f.source;
        bool changed = overlay.AVConverterVideoBuffer(f, job);
        f.WriteBack();
        EXPECT_EQ(changed, f.source != before) << t;
        if (changed) {
            // The rows the text covers, from its first to its last: not the whole picture.
            EXPECT_GT(f.ChangedTop(), 120) << t;
            const auto row = [&](const std::vector<uint8_t>& pixels, int y) {
                return std::vector<uint8_t>(pixels.begin() + y * 320 * 4, pixels.begin() + (y + 1) * 320 * 4);
            };
            EXPECT_NE(row(f.source, f.ChangedTop()), row(before, f.ChangedTop())) << t;
            EXPECT_NE(row(f.source, f.ChangedBottom() - 1), row(before, f.ChangedBottom() - 1)) << t;
        }
        converted += f.ConvertedRows() > 0;
        return changed;
    };
    EXPECT_FALSE(frameChanged(1.0));
    EXPECT_EQ(converted, 0);  // before the cue nothing is converted
    EXPECT_TRUE(frameChanged(2.0));
    EXPECT_EQ(overlay.CueRow(), 2);
    EXPECT_TRUE(frameChanged(3.0));
    EXPECT_TRUE(frameChanged(5.0));  // still on screen when this frame is drawn; its time ends here
    EXPECT_FALSE(frameChanged(6.0));
    EXPECT_EQ(converted, 3);
}

// The text is drawn once per cue and blended into the frames: they look as if the renderer drew into each.
TEST_F(Overlay, SubtitleLooksAsTheRendererDrawsIt)
{
    overlay.Cues = {{0, "FIRST LINE|second"}, {3000, "Other text"}};
    renderer.Settings.SetIQNapisow(false);
    renderer.Settings.SetNapisyCzas(2);
    renderer.NapisyCzasChange();
    TOverlayJob job;
    job.SubtitleOn = true;
    job.SourceDurationMs = 10000;
    for (const auto& [t, text] : std::vector<std::pair<double, QString>>{
             {0.0, "FIRST LINE|second"}, {1.0, "FIRST LINE|second"}, {3.0, "Other text"}}) {
        Frame f(320, 240, 40, 60, 80, t);
        ASSERT_TRUE(overlay.AVConverterVideoBuffer(f, job)) << t;
        f.WriteBack();
        QImage expected(320, 240, QImage::Format_RGB32);
        expected.fill(qRgb(80, 60, 40));
        renderer.Draw(expected, text);
        int worst = 0, drawn = 0;
        for (int y = 0; y < 240; ++y) {
            const uint8_t* want = expected.constScanLine(y);
            const uint8_t* got = f.source.data() + size_t(y) * 320 * 4;
            for (int x = 0; x < 320 * 4; ++x)
                if (x % 4 != 3) {
                    worst = std::max(worst, std::abs(int(want[x]) - int(got[x])));
                    drawn += got[x] != (x % 4 == 0 ? 40 : x % 4 == 1 ? 60 : 80);
                }
        }
        EXPECT_LE(worst, 2) << t;
        EXPECT_GT(drawn, 300) << t;
    }
}

// A frame that blends pictures in its own format (for the test the same 32 bits as its picture): they
// go straight into the frame that is encoded, premultiplied, source over.
struct BlendingFrame : Frame {
    using Frame::Frame;
    bool CanBlend() const override { return true; }
    void BlendPicture(const TAVOverlayPicture& p) override
    {
        for (int y = std::max(p.Top, 0); y < std::min(p.Top + p.Height, Height()); ++y)
            for (int x = std::max(p.Left, 0); x < std::min(p.Left + p.Width, Width()); ++x) {
                const uint8_t* s = p.Pixels + (y - p.Top) * p.Stride + (x - p.Left) * 4;
                uint8_t* d = source.data() + (size_t(y) * Width() + x) * 4;
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t(s[c] + (d[c] * (255 - s[3]) + 127) / 255);
            }
    }
};

// Watermark and subtitle blended in the frame's own format look as when drawn into its 32-bit rows;
// nothing is converted, and only the pixels inside the two pictures' rectangles change. A frame shown
// in the preview shows them too.
TEST_F(Overlay, BlendedInTheFramesFormatAsWhenDrawnIn32Bits)
{
    overlay.Cues = {{0, "FIRST LINE|second"}};
    renderer.Settings.SetIQNapisow(false);
    renderer.Settings.SetNapisyCzas(5);
    renderer.NapisyCzasChange();
    TOverlayJob job;
    job.WatermarkOn = true;
    job.WatermarkText = "MOVELTA";
    job.WatermarkOpacity = 0.3;
    job.SubtitleOn = true;
    job.SourceDurationMs = 10000;
    job.Show = true;
    // The same frames drawn the 32-bit way by a second overlay.
    TSubtitleRenderer renderer32;
    renderer32.Settings = renderer.Settings;
    renderer32.NapisyCzasChange();
    TWatermark watermark32;
    TFrameOverlay overlay32{renderer32, watermark32};
    overlay32.Cues = overlay.Cues;
    overlay32.ResetFrameCounter();
    overlay32.ResetCueCursor();
    QImage shownPicture;
    overlay.ShowPreview = [&](const QImage& picture, double) { shownPicture = picture.copy(); };
    for (int n = 1; n <= TFrameOverlay::kPreviewEvery; ++n) {
        BlendingFrame f(320, 240, 40, 60, 80, n / 30.0);
        Frame drawn(320, 240, 40, 60, 80, n / 30.0);
        const std::vector<uint8_t> before = f.source;
        ASSERT_TRUE(overlay.AVConverterVideoBuffer(f, job)) << n;
        ASSERT_TRUE(overlay32.AVConverterVideoBuffer(drawn, job)) << n;
        drawn.WriteBack();
        EXPECT_FALSE(f.IsChanged()) << n;
        EXPECT_EQ(f.BlendedPictures(), 2) << n;
        EXPECT_EQ(f.ConvertedRows(), n == TFrameOverlay::kPreviewEvery ? 240 : 0) << n;
        if (n % 30 != 1 && n != TFrameOverlay::kPreviewEvery)
            continue;
        // Where the two pictures lie: the watermark's box and what the drawn text changed.
        QRect text;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (std::memcmp(&drawn.source[(size_t(y) * 320 + x) * 4], &before[(size_t(y) * 320 + x) * 4], 3) &&
                    !watermark32.Area("MOVELTA", 320, 240).contains(x, y))
                    text |= QRect(x, y, 1, 1);
        ASSERT_FALSE(text.isEmpty());
        const QRect covered = watermark.Area("MOVELTA", 320, 240);
        int worst = 0, outside = 0, changed = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const size_t at = (size_t(y) * 320 + x) * 4;
                const bool inside = covered.contains(x, y) || text.contains(x, y);
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(int(f.source[at + c]) - int(drawn.source[at + c])));
                    outside += !inside && f.source[at + c] != before[at + c];
                    changed += inside && f.source[at + c] != before[at + c];
                }
            }
        EXPECT_LE(worst, 2) << n;
        EXPECT_EQ(outside, 0) << n;
        EXPECT_GT(changed, 300) << n;
        if (n == TFrameOverlay::kPreviewEvery) {
            ASSERT_FALSE(shownPicture.isNull());
            for (int y = 0; y < 240; ++y)
                EXPECT_EQ(std::memcmp(shownPicture.constScanLine(y), &f.source[size_t(y) * 320 * 4], 320 * 4), 0)
                    << "row " << y;
        }
    }
}

TEST(WatermarkLayer, BlendsAsTheWatermarkBlendWithinAStep)
{
    QImage wm(4, 1, QImage::Format_ARGB32);
    wm.setPixel(0, 0, qRgb(16, 40, 16));  // the key's red and blue: left out
    wm.setPixel(1, 0, qRgb(20, 40, 20));
    wm.setPixel(2, 0, qRgb(255, 255, 255));
    wm.setPixel(3, 0, qRgb(0, 0, 0));
    for (double opacity : {0.01, 0.3, 0.5, 1.0}) {
        QImage blended = Filled(20, 12, QColor(100, 150, 200));
        TWatermark::Blend(blended, wm, opacity);
        QImage laid = Filled(20, 12, QColor(100, 150, 200)).convertToFormat(QImage::Format_RGB32);
        QPainter painter(&laid);
        painter.drawImage(20 - 4 - 10, 12 - 1 - 10, TWatermark::Layer(wm, opacity));
        painter.end();
        for (int x = 0; x < 20; ++x) {
            const QColor a(blended.pixel(x, 1)), b(laid.pixel(x, 1));
            EXPECT_LE(std::abs(a.red() - b.red()), 1) << opacity << " " << x;
            EXPECT_LE(std::abs(a.green() - b.green()), 1) << opacity << " " << x;
            EXPECT_LE(std::abs(a.blue() - b.blue()), 1) << opacity << " " << x;
        }
        EXPECT_EQ(QColor(laid.pixel(6, 1)), QColor(100, 150, 200)) << opacity;  // the key's pixel
    }
}

}  // namespace

// 500 cues of five seconds each, one starting every 20 ms: at any time a few hundred overlap. Stepping
// frame by frame, the text on screen at 5 s must be one of the cues that started in the last seconds,
// not one due long before (the step once took one cue per frame, and waiting texts piled up).
class OverlappingCues : public Overlay, public ::testing::WithParamInterface<bool> {};

TEST_P(OverlappingCues, TheTextOnScreenIsTheOneDueNow)
{
    QByteArray srt;
    auto stamp = [](int ms) {
        return QString::asprintf("%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    };
    for (int i = 0; i < 500; ++i)
        srt += QString("%1\n%2 --> %3\nCue %4\n\n").arg(i + 1).arg(stamp(i * 20), stamp(i * 20 + 5000)).arg(i).toUtf8();
    overlay.Cues = TSubtitleReader().ReadData(srt, "many.srt");
    ASSERT_EQ(overlay.Cues.size(), 500u);
    const bool intelligent = GetParam();
    renderer.Settings.SetIQNapisow(intelligent);
    TOverlayJob job;
    job.SubtitleOn = true;
    job.SourceDurationMs = 20000;
    for (int n = 0; n <= 125; ++n) {  // 25 frames a second up to 5 s
        Frame f(160, 120, 0, 0, 0, n / 25.0);
        overlay.AVConverterVideoBuffer(f, job);
    }
    ASSERT_TRUE(renderer.Showing);
    auto shown = std::find_if(overlay.Cues.begin(), overlay.Cues.end(),
                              [&](const TSubtitleCue& c) { return c.Text == renderer.CurrentText; });
    ASSERT_NE(shown, overlay.Cues.end());
    EXPECT_LE(shown->Key, 5000) << renderer.CurrentText.toStdString();
    // Without waiting texts the cue started in the current second; a waiting text may have waited for
    // the two shown before it.
    EXPECT_GE(shown->Key, intelligent ? 3000 : 5000) << renderer.CurrentText.toStdString();
    EXPECT_LE(renderer.Queue.size(), TSubtitleRenderer::MostWaiting);
}

INSTANTIATE_TEST_SUITE_P(Overlay, OverlappingCues, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "IntelligentSubtitles" : "FixedDisplayTime");
});
