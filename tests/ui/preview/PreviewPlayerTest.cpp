// SPDX-License-Identifier: GPL-3.0-or-later
// The preview player the main window and the dialogs share: a job's file, DVD title or audio-CD track
// opened the main window's way (ready to play), a file opened the dialogs' way (paused on its first
// picture), and Close, which takes the input out and frees the stream it read.
#include "ui/preview/PreviewPlayer.h"

#include "DvdFixture.h"
#include "TestSupport.h"
#include "cd/CdDisc.h"
#include "jobs/JobRecord.h"
#include "preview/playback/qt/VideoWidget.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

// Plays until the position passes ms (or the time runs out).
bool PlaysPast(TPreviewPlayer& player, int64_t ms)
{
    player.Play();
    return QTest::qWaitFor([&] { return player.PositionMs() > ms; }, 20000);
}

TEST(PreviewPlayer, AFileJobPlaysAndCloseTakesItOut)
{
    TempDir dir;
    testsupport::ClipShape shape;
    shape.seconds = 3;
    testsupport::MakeClip(dir.file("clip.mp4"), shape);
    QWidget host;
    TPreviewPlayer player(&host);
    EXPECT_EQ(player.Video()->objectName(), "VideoWindow");
    EXPECT_EQ(player.VideoWidget(), player.Video());
    EXPECT_TRUE(player.Stopped());

    TOneFile job;
    job.FileName = dir.file("clip.mp4");
    ASSERT_TRUE(player.Open(job));
    EXPECT_TRUE(player.Opened());
    EXPECT_EQ(player.VideoStreamCount(), 1);
    EXPECT_NEAR(double(player.DurationMs()), 3000.0, 200.0);
    ASSERT_TRUE(PlaysPast(player, 500));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.Snapshot().isNull(); }, 20000));
    EXPECT_EQ(player.Snapshot().size(), QSize(320, 240));

    player.Stop();
    EXPECT_FALSE(player.Opened());
    EXPECT_TRUE(player.Stopped());
    EXPECT_EQ(player.DurationMs(), 0);
    EXPECT_TRUE(player.Snapshot().isNull());

    job.FileName = dir.file("missing.mp4");
    EXPECT_FALSE(player.Open(job));
    EXPECT_TRUE(player.Stopped());
}

TEST(PreviewPlayer, TheDialogsOpeningPausesOnTheFirstPicture)
{
    TempDir dir;
    testsupport::MakeClip(dir.file("clip.mp4"), {});
    QWidget host;
    TPreviewPlayer player(&host);
    ASSERT_TRUE(player.OpenFile(dir.file("clip.mp4")));
    EXPECT_TRUE(player.Paused());
    EXPECT_FALSE(player.Playing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.Video()->CurrentImage().isNull(); }, 20000));
    EXPECT_DOUBLE_EQ(player.FrameRate(), 25.0);
    player.Close();
    EXPECT_FALSE(player.Opened());
    EXPECT_FALSE(player.OpenFile(dir.file("missing.mp4")));
}

TEST(PreviewPlayer, ADvdTitleJobPlaysThroughItsTitleStream)
{
    const dvdfixture::Disc& disc = dvdfixture::SharedDisc();
    QWidget host;
    TPreviewPlayer player(&host);
    TOneFile job;
    job.FileName = "title 1";
    job.IsDVD = 1;
    job.Source.DVDPath = disc.iso;
    job.Source.DVDTitle = 1;
    job.Source.DVDFromChapter = 1;
    job.Source.DVDToChapter = 1;
    ASSERT_TRUE(player.Open(job));
    EXPECT_EQ(player.VideoWidth(), 352);
    ASSERT_TRUE(PlaysPast(player, 300));
    player.Stop();
    EXPECT_FALSE(player.Opened());

    // A title the disc does not have: the job does not open.
    job.Source.DVDTitle = 99;
    EXPECT_FALSE(player.Open(job));
    EXPECT_TRUE(player.Stopped());
}

TEST(PreviewPlayer, AnAudioCdJobPlaysItsTrackAndAMissingDriveDoesNotOpen)
{
    TempDir dir;
    const std::string cue = testsupport::MakeAudioCdImage(dir.path(), {75 * 3, 75 * 2});
    QWidget host;
    TPreviewPlayer player(&host);
    TOneFile job;
    job.FileName = "track 1";
    job.IsAudioCD = 1;
    job.CDDrive = cue;
    job.TrackStart = 0;
    job.TrackEnd = CdSectorsToMicroseconds(75 * 3);
    ASSERT_TRUE(player.Open(job));
    EXPECT_EQ(player.VideoStreamCount(), 0);
    EXPECT_NEAR(double(player.DurationMs()), 3000.0, 200.0);
    player.Stop();

    job.CDDrive = dir.file("nodrive.cue");
    EXPECT_FALSE(player.Open(job));
    EXPECT_TRUE(player.Stopped());
}

}  // namespace
