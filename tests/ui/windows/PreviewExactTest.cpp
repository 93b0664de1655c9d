// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's preview with the real player on a clip whose pictures tell their own number: a
// selected row shows its first picture, a click on the position bar shows the picture at that time (not
// the key picture before it) while paused or playing, the snapshot is the picture on the screen, and
// Play at the end starts again.
#include "WindowTestSupport.h"

#include "preview/playback/qt/VideoWidget.h"
#include "texts/TextFormats.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using testsupport::TempDir;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

constexpr int kRate = 10;  // pictures per second; a key picture every 5 seconds

// 12 s at 10 pictures a second, picture n of luma 20 + 1.5n (kept exactly: lossless), with sound.
std::string MakeNumberedClip(const std::string& path)
{
    testsupport::Ffmpeg({"-f",
                         "lavfi",
                         "-i",
                         "nullsrc=s=64x48:r=10:d=12,geq=lum='20+1.5*N':cb=128:cr=128",
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=frequency=440:duration=12",
                         "-c:v",
                         "libx264",
                         "-qp",
                         "0",
                         "-g",
                         "50",
                         "-keyint_min",
                         "50",
                         "-sc_threshold",
                         "0",
                         "-pix_fmt",
                         "yuv420p",
                         "-c:a",
                         "aac",
                         "-shortest",
                         path});
    return path;
}

// The number of the picture an image shows (from its centre's grey), -1 for none.
int PictureNumber(const QImage& image)
{
    if (image.isNull())
        return -1;
    const int grey = qGreen(image.pixel(image.width() / 2, image.height() / 2));
    const double luma = grey * 219.0 / 255.0 + 16.0;
    return int(std::lround((luma - 20.0) / 1.5));
}

class PreviewExact : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip = MakeNumberedClip(dir.file("numbered.mp4"));
        w = std::make_unique<TTestWindow>(dir, TWindowSetup{.FakePlayer = false});
        (*w)->Start({Q(clip)});
        ShowWindow(**w);
        video = dynamic_cast<TAVVideoWidget*>((*w)->Preview().Player().VideoWidget());
        ASSERT_NE(video, nullptr);
        slider = (*w)->findChild<QSlider*>("SliderPos");
        label = (*w)->findChild<QLabel*>("LabelPos");
    }
    int Shown() const { return PictureNumber(video->CurrentImage()); }
    // Clicks the position bar at the place of ms.
    void ClickAt(int64_t ms)
    {
        const int64_t total = (*w)->Preview().Player().DurationMs();
        const int x = int(std::lround(double(ms) * slider->width() / double(total)));
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    }
    // ms as the bar can place it (one pixel of the bar is several pictures).
    int64_t Placed(int64_t ms) const
    {
        const int64_t total = (*w)->Preview().Player().DurationMs();
        const int x = int(std::lround(double(ms) * slider->width() / double(total)));
        return total * x / slider->width();
    }
    TempDir dir;
    std::string clip;
    std::unique_ptr<TTestWindow> w;
    TAVVideoWidget* video = nullptr;
    QSlider* slider = nullptr;
    QLabel* label = nullptr;
};

}  // namespace

TEST_F(PreviewExact, ASelectedRowShowsItsFirstPictureAndSeeksAreExact)
{
    IPreviewPlayer& player = (*w)->Preview().Player();
    // Selecting the row (the file was added) shows picture 0 without Play.
    ASSERT_TRUE(WaitUntil([&] { return Shown() == 0; }, 20000)) << Shown();
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(label->text(), "00:00:00/00:00:12");

    // Paused: each click shows the picture at its time, although the key pictures are 5 s apart, and
    // the time follows.
    for (int64_t ms : {4300, 7000, 2600, 9900}) {
        SCOPED_TRACE(ms);
        ClickAt(ms);
        const int wanted = int(Placed(ms) * kRate / 1000);
        EXPECT_TRUE(WaitUntil([&] { return std::abs(Shown() - wanted) <= 1; }, 20000))
            << "shows " << Shown() << ", wanted " << wanted;
        EXPECT_EQ(label->text().left(8), Q(DurationText(Placed(ms))).left(8)) << label->text().toStdString();
        EXPECT_TRUE(player.Paused());
    }

    // Playing: a click goes on from the picture at that time.
    QTest::mouseClick((*w)->Button("BtnPlay"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !player.Paused() && !player.Stopped(); }, 10000));
    ClickAt(3100);
    const int wanted = int(Placed(3100) * kRate / 1000);
    ASSERT_TRUE(WaitUntil([&] { return Shown() >= wanted - 1 && Shown() <= wanted + 8; }, 20000)) << Shown();
    EXPECT_LT(std::abs(player.PositionMs() - Placed(3100)), 1500) << player.PositionMs();
}

TEST_F(PreviewExact, TheSnapshotIsThePictureOnTheScreen)
{
    ASSERT_TRUE(WaitUntil([&] { return Shown() == 0; }, 20000));
    ClickAt(6300);
    const int wanted = int(Placed(6300) * kRate / 1000);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(Shown() - wanted) <= 1; }, 20000)) << Shown();
    WaitUntil([] { return false; }, 300);  // nothing else arrives while paused
    const QImage onScreen = video->CurrentImage();
    w->Dialogs->SaveAnswers.push_back(Q(dir.file("shot.bmp")));
    QTest::mouseClick((*w)->Button("BtnSnapShot"), Qt::LeftButton);
    QImage shot(Q(dir.file("shot.bmp")));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), onScreen.size());
    EXPECT_EQ(PictureNumber(shot), PictureNumber(onScreen));
    EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32), onScreen.convertToFormat(QImage::Format_RGB32));
}

TEST_F(PreviewExact, PlayAtTheEndStartsAgain)
{
    IPreviewPlayer& player = (*w)->Preview().Player();
    ASSERT_TRUE(WaitUntil([&] { return Shown() == 0; }, 20000));
    ClickAt(11700);
    ASSERT_TRUE(WaitUntil([&] { return Shown() >= 115; }, 20000)) << Shown();
    QTest::mouseClick((*w)->Button("BtnPlay"), Qt::LeftButton);
    // The end is reached: Play shows again.
    ASSERT_TRUE(WaitUntil([&] { return (*w)->Button("BtnPlay")->isVisible(); }, 20000)) << Shown();
    EXPECT_GE(Shown(), 118);
    QTest::mouseClick((*w)->Button("BtnPlay"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Shown() >= 0 && Shown() < 20; }, 20000)) << Shown();
    EXPECT_FALSE(player.Paused());
    EXPECT_TRUE((*w)->Button("BtnPause")->isVisible());
    const int64_t early = player.PositionMs();
    ASSERT_TRUE(WaitUntil([&] { return player.PositionMs() > early + 500; }, 20000));
}
