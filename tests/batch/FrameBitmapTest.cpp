// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/FrameBitmap.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace {

// A 3x2 frame, bottom-up: the first row in memory is the bottom row of the picture.
struct SmallFrame {
    std::vector<uint8_t> data = std::vector<uint8_t>(3 * 2 * 4, 0);
    TAVBitmap bitmap{data.data(), 3, 2};
    SmallFrame()
    {
        // bottom row blue, top row red (B, G, R, A)
        for (int x = 0; x < 3; ++x) {
            uint8_t* bottom = data.data() + x * 4;
            bottom[0] = 255, bottom[3] = 255;
            uint8_t* top = data.data() + 12 + x * 4;
            top[2] = 255, top[3] = 255;
        }
    }
};

TEST(FrameBitmapTest, FrameIsCopiedUprightAndBack)
{
    SmallFrame f;
    QImage image(10, 10, QImage::Format_RGB888);
    CopyDataToBitmap(f.bitmap, image);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.depth(), 32);
    EXPECT_EQ(QColor(image.pixel(1, 0)), QColor(255, 0, 0));  // top row red
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(0, 0, 255));  // bottom row blue

    image.setPixel(0, 0, qRgb(0, 255, 0));  // paint the top-left pixel green
    CopyDataFromBitmap(f.bitmap, image);
    const uint8_t* topLeft = f.data.data() + 12;
    EXPECT_EQ(topLeft[0], 0);
    EXPECT_EQ(topLeft[1], 255);
    EXPECT_EQ(topLeft[2], 0);
    EXPECT_EQ(f.data[0], 255);  // bottom row untouched
}

TEST(FrameBitmapTest, CopyBackChecksFormatThenWidthThenHeight)
{
    SmallFrame f;
    struct Case {
        QImage image;
        const char* message;
    } cases[] = {
        {QImage(2, 1, QImage::Format_RGB888), "Bitmap Pixel Format must be 32Bit"},
        {QImage(2, 1, QImage::Format_ARGB32), "Bitmap Width incorrect"},
        {QImage(3, 1, QImage::Format_ARGB32), "Bitmap Height incorrect"},
    };
    for (const auto& c : cases) {
        try {
            CopyDataFromBitmap(f.bitmap, c.image);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EFrameBitmapError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
