// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt renderers under the offscreen platform: the widget shows the player's pictures (falling back to
// RGB32 where it cannot draw YUV), and the sound renderer plays or stays silent without an error.
#include "preview/AVPlayer.h"
#include "preview/playback/qt/SoundRenderer.h"
#include "preview/playback/qt/VideoWidget.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace playback;

namespace {

const std::string& Clip()
{
    static testsupport::TempDir dir;
    static const std::string path = [] {
        std::string p = dir.file("clip.mkv");
        testsupport::ClipShape shape;
        shape.seconds = 1;
        shape.codecArgs = {"-c:v", "mpeg4", "-c:a", "pcm_s16le"};
        EXPECT_TRUE(testsupport::MakeClip(p, shape));
        return p;
    }();
    return path;
}

// Runs the event loop until pred holds or the time is up.
bool Spin(const std::function<bool()>& pred, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

}  // namespace

TEST(VideoWidget, ShowsThePlayersPictures)
{
    for (bool gl : {false, true}) {
        TAVVideoWidget widget(nullptr, gl);
        widget.resize(320, 240);
        widget.show();
        RecordProperty(gl ? "opengl_asked" : "painter", widget.UsesOpenGL() ? "opengl" : "painter");
        const auto formats = widget.Renderer()->AcceptedFormats();
        if (widget.UsesOpenGL())
            EXPECT_EQ(formats.size(), 3u);
        else
            EXPECT_EQ(formats, std::vector<TSubType>{TSubType::RGB32}) << "QPainter draws RGB32 only";

        TFilterGraph graph;
        graph.SetVideoRenderer(widget.Renderer());
        TAVPlayer player;
        player.SetFilterGraph(&graph);
        ASSERT_TRUE(player.OpenFile(Clip()));
        graph.SetActive(true);
        EXPECT_EQ(player.ShowMode(), widget.UsesOpenGL() ? smNv12 : smRgb32);
        ASSERT_TRUE(graph.Pause());
        ASSERT_TRUE(Spin([&] { return !widget.CurrentImage().isNull(); }));
        const QImage image = widget.CurrentImage();
        EXPECT_EQ(image.width(), 320);
        const auto reference = testsupport::ReadFrame(Clip(), 0);
        const QRgb corner = image.pixel(10, 10);
        EXPECT_NEAR(qRed(corner), reference.Mean(10, 10, 1, 1, 0), 40);
        EXPECT_NEAR(qGreen(corner), reference.Mean(10, 10, 1, 1, 1), 40);
        // The widget paints without trouble; then the graph lets go of the renderer before the widget dies.
        widget.repaint();
        graph.SetActive(false);
    }
}

TEST(VideoWidget, ShowsWidescreenPicturesOfNarrowPixelsInTheirShape)
{
    // 320 x 240 pixels meant to be seen 16:9, as on a widescreen DVD.
    testsupport::TempDir dir;
    const std::string clip = dir.file("wide.mkv");
    testsupport::ClipShape wide;
    wide.seconds = 1;
    wide.audio = false;
    wide.codecArgs = {"-c:v", "mpeg4", "-aspect", "16:9"};
    ASSERT_TRUE(testsupport::MakeClip(clip, wide));
    // Pixels of the widget's row y that are not black.
    auto litInRow = [](const QImage& image, int y) {
        int lit = 0;
        for (int x = 0; x < image.width(); ++x)
            lit += qGray(image.pixel(x, y)) > 20 ? 1 : 0;
        return lit;
    };
    for (bool shape : {true, false}) {
        SCOPED_TRACE(shape ? "own shape" : "pixel for pixel");
        TAVVideoWidget widget(nullptr, false);
        widget.SetShowPictureShape(shape);
        widget.resize(320, 240);
        widget.show();
        TFilterGraph graph;
        graph.SetVideoRenderer(widget.Renderer());
        TAVPlayer player;
        player.SetFilterGraph(&graph);
        ASSERT_TRUE(player.OpenFile(clip));
        graph.SetActive(true);
        ASSERT_TRUE(graph.Pause());
        ASSERT_TRUE(Spin([&] { return !widget.CurrentImage().isNull(); }));
        EXPECT_EQ(widget.CurrentImage().size(), QSize(320, 240));  // snapshots keep the source's pixels
        const QImage shown = widget.grab().toImage();
        // In its shape the picture is 320 x 180, between black bands of 30 rows above and below.
        EXPECT_EQ(litInRow(shown, 10) == 0, shape) << litInRow(shown, 10);
        EXPECT_EQ(litInRow(shown, 230) == 0, shape) << litInRow(shown, 230);
        EXPECT_GT(litInRow(shown, 120), 200);
        graph.SetActive(false);
    }
}

TEST(SoundRenderer, PlaysOrStaysSilentButNeverFails)
{
    auto sound = CreateSoundRenderer();
    ASSERT_TRUE(sound);
    EXPECT_GE(DefaultSpeakerCount(), 2);
    TFilterGraph graph;
    TNullVideoRenderer video;
    video.SetDropLate(false);
    graph.SetVideoRenderer(&video);
    graph.SetAudioRenderer(sound.get());
    std::atomic<bool> complete{false};
    graph.SetOnComplete([&] { complete = true; });
    TAVPlayer player;
    player.SetFilterGraph(&graph);
    ASSERT_TRUE(player.OpenFile(Clip()));
    graph.SetActive(true);
    EXPECT_TRUE(sound->IsConnected());
    graph.SetVolume(4000);
    EXPECT_EQ(sound->Volume(), 4000);
    ASSERT_TRUE(graph.Play());
    EXPECT_TRUE(Spin([&] { return complete.load(); }));
    EXPECT_EQ(video.Stats().presented, 25);
    graph.SetActive(false);
}
