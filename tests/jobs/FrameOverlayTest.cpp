// SPDX-License-Identifier: GPL-3.0-or-later
// The watermark blend, and what the frame handler changes in frames and shows in the preview.
#include "jobs/FrameOverlay.h"
#include "jobs/Watermark.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Makes a w × h ARGB32 image filled with one colour.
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
    // At opacity 0.5 each drawn channel becomes the mean of the frame and the watermark: (100 +
    // 20) / 2 = 60, (100 + 40) / 2 = 70, (100 + 200) / 2 = 150.
    TWatermark::Blend(frame, wm, 0.5);
    // Lower right corner: column 40 - 3 - 10 = 27, row 30 - 1 - 10 = 19.
    EXPECT_EQ(QColor(frame.pixel(27, 19)), QColor(100, 100, 100));
    EXPECT_EQ(QColor(frame.pixel(28, 19)), QColor(60, 70, 60));
    EXPECT_EQ(QColor(frame.pixel(29, 19)), QColor(150, 150, 150));
    // The row above and the column to the right of the watermark are left untouched.
    EXPECT_EQ(QColor(frame.pixel(29, 18)), QColor(100, 100, 100));
    EXPECT_EQ(QColor(frame.pixel(30, 19)), QColor(100, 100, 100));
}

TEST(WatermarkBlend, LargerThanTheFrameStaysInside)
{
    // Placed 10 pixels from the lower right corner, a 15 x 15 watermark starts 5 pixels outside a 20 x 20 frame.
    QImage frame = Filled(20, 20, QColor(0, 0, 0));
    QImage wm = Filled(15, 15, QColor(255, 255, 255));
    TWatermark::Blend(frame, wm, 1.0);
    // The white part covers columns and rows 0 to 9, and at opacity 1.0 it fully replaces the
    // frame there. Everything from 10 on, including the right edge, stays black.
    EXPECT_EQ(QColor(frame.pixel(0, 0)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(frame.pixel(9, 9)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(frame.pixel(10, 10)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(frame.pixel(19, 0)), QColor(0, 0, 0));
}

// The first DrawWatermark builds the picture from its text. A later call with other text keeps
// that picture: its width does not change and the frame it draws is identical. The picture's
// corner has red and blue of 16, the values that ColourKeyAndOpacity shows are not drawn.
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

// A 32-bit bottom-up frame buffer of one colour.
struct Frame {
    // Bytes are stored in blue, green, red, alpha order with alpha 255. The bitmap wraps data's
    // buffer, so data has to be declared, and filled in size, before bitmap.
    Frame(int w, int h, uint8_t b, uint8_t g, uint8_t r) : data(size_t(w) * h * 4), bitmap(data.data(), w, h)
    {
        for (size_t i = 0; i < data.size(); i += 4) {
            data[i] = b;
            data[i + 1] = g;
            data[i + 2] = r;
            data[i + 3] = 255;
        }
    }
    std::vector<uint8_t> data;
    TAVBitmap bitmap;
};

class Overlay : public ::testing::Test {
protected:
    TSubtitleRenderer renderer;
    TWatermark watermark;
    // Built after renderer and watermark, which it takes by reference.
    TFrameOverlay overlay{renderer, watermark};
    int shown = 0;
    void SetUp() override
    {
        // Each preview the overlay shows adds one to the counter; SetUp also resets the frame
        // counter, the cue cursor and the renderer before every test.
        overlay.ShowPreview = [this](const QImage&) { ++shown; };
        overlay.ResetFrameCounter();
        overlay.ResetCueCursor();
        renderer.ResetRunning();
    }
};

// With no preview, no subtitles and no watermark, the handler reports no change and the bytes stay
// the same.
TEST_F(Overlay, NothingToDrawLeavesTheFrameAlone)
{
    Frame f(64, 48, 10, 20, 30);
    const std::vector<uint8_t> before = f.data;
    TOverlayJob job;
    EXPECT_FALSE(overlay.AVConverterVideoBuffer(f.bitmap, 0.0, job));
    EXPECT_EQ(f.data, before);
}

// While Show is set, 270 frames give 3 previews, one per 90 frames. After Show is cleared, 180
// more frames add none.
TEST_F(Overlay, EveryNinetiethFrameOfAShownJob)
{
    Frame f(64, 48, 10, 20, 30);
    TOverlayJob job;
    job.Show = true;
    for (int i = 0; i < 270; ++i)
        overlay.AVConverterVideoBuffer(f.bitmap, i / 25.0, job);
    EXPECT_EQ(shown, 3);
    job.Show = false;
    for (int i = 0; i < 180; ++i)
        overlay.AVConverterVideoBuffer(f.bitmap, i / 25.0, job);
    EXPECT_EQ(shown, 3);
}

// Cues start at 2 s and 60 s with a display time of 2 set on the renderer. A frame before the
// first cue is unchanged; frames from 2 s up to 5 s are drawn on, and the frame at 6 s is not.
TEST_F(Overlay, SubtitleDrawnFromItsStartUntilItsTimeEnds)
{
    overlay.Cues = {{2000, "HELLO"}, {60000, "LATER"}};
    renderer.Settings.SetIQNapisow(false);
    renderer.Settings.SetNapisyCzas(2);
    renderer.NapisyCzasChange();
    TOverlayJob job;
    job.SubtitleOn = true;
    job.SourceDurationMs = 70000;
    // A fresh frame per call, so each result reflects only that call's drawing.
    auto frameChanged = [&](double t) {
        Frame f(320, 240, 40, 40, 40);
        return overlay.AVConverterVideoBuffer(f.bitmap, t, job);
    };
    EXPECT_FALSE(frameChanged(1.0));
    EXPECT_TRUE(frameChanged(2.0));
    EXPECT_EQ(overlay.CueRow(), 2);
    EXPECT_TRUE(frameChanged(3.0));
    EXPECT_TRUE(frameChanged(5.0));  // still on screen when this frame is drawn; its time ends here
    EXPECT_FALSE(frameChanged(6.0));
}

}  // namespace
