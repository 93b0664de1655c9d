// SPDX-License-Identifier: GPL-3.0-or-later
// Batches from the window: Convert from the button to the finished row and its output, the row's links,
// the info window before and after, and a join.
#include "WindowTestSupport.h"

#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/PreviewPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// No job converting, and the step after the last one has run.
bool BatchOver(TFMain& w)
{
    for (int i = 0; i < w.List().Count(); ++i)
        if (w.List().GetOneFile(i).Converting)
            return false;
    return !w.List().BatchRunning && !w.Driver().AfterJobPending();
}

}  // namespace

TEST(MainWindowBatch, ConvertRunsFromTheButtonToTheFinishedRow)
{
    TempDir dir;
    std::string clip = MakeTestClip(dir.file("clip.mp4"), 6.0);
    TTestWindow w(dir);
    w->Start({Q(clip)});
    w->OpenLang("english");
    ShowWindow(*w);
    ASSERT_EQ(w->List().Count(), 1);
    const TOneFile& job = w->List().GetOneFile(0);
    std::string output = job.Opcje.OutputFile;
    EXPECT_EQ(output, dir.file("clip_(Movelta).mkv"));

    // Before: the source's texts, nothing converted yet.
    w->InfoLoaded(0, false);
    EXPECT_EQ(w->InfoWindow()->Label("BVFrameSize")->text(), "320x240");
    EXPECT_EQ(w->InfoWindow()->Label("AVFrameSize")->text(), "-");
    EXPECT_EQ(w->InfoWindow()->Label("LFileName")->text(), "clip.mp4");

    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    EXPECT_TRUE(w->List().BatchRunning);
    EXPECT_FALSE(w->Button("BtnStartConvert")->isEnabled());
    EXPECT_FALSE(w->Button("BtnEditVideo")->isEnabled());
    // While converting the row shows its bar and the Stop link.
    EXPECT_TRUE(w->ListPanel().View()->OutputButtonRect(0).isEmpty());
    EXPECT_EQ(w->List().DrawRow(0).ConvertLink, "Stop");
    EXPECT_TRUE(w->findChild<QLabel*>("LLeftTime")->isVisibleTo(w.Window.get()));
    int progressSeen = 0;
    ASSERT_TRUE(WaitUntil([&] {
        if (job.Converting && job.Progress > 0 && job.Progress < 100)
            progressSeen = job.Progress;
        return BatchOver(*w);
    }));
    EXPECT_EQ(job.Progress, 100);
    EXPECT_EQ(job.Converting, 0);
    EXPECT_FALSE(w->List().Row(0).Checked);
    EXPECT_TRUE(w->Button("BtnEditVideo")->isEnabled());
    EXPECT_FALSE(w->findChild<QLabel*>("LLeftTime")->isVisibleTo(w.Window.get()));
    EXPECT_GT(progressSeen, 0);
    EXPECT_EQ(w->List().DrawRow(0).ConvertLink, "Info");

    ASSERT_TRUE(fs::exists(output));
    EXPECT_NEAR(testsupport::ProbeDuration(output), 6.0, 0.5);
    EXPECT_EQ(testsupport::ProbeEntry(output, "format=format_name"), "matroska,webm");
    // After: the output's texts in the info window.
    EXPECT_EQ(w->InfoWindow()->Label("AVFrameSize")->text(), "320x240");
    EXPECT_NE(w->InfoWindow()->Label("AAEncoder")->text(), "-");
    EXPECT_NE(w->InfoWindow()->Label("LASize")->text(), "0.00 MB");

    // The row's Info link opens the info window.
    QRect link = w->ListPanel().View()->ConvertLinkRect(0);
    QTest::mouseClick(w->ListPanel().View()->viewport(), Qt::LeftButton, {}, link.center());
    EXPECT_TRUE(w->InfoWindow()->isVisible());
    w->InfoWindow()->hide();
}

TEST(MainWindowBatch, StopLinkEndsTheBatchAndFramesReachThePreview)
{
    TempDir dir;
    testsupport::ClipShape shape;
    shape.seconds = 30;
    testsupport::MakeClip(dir.file("long.mp4"), shape);
    TTestWindow w(dir);
    w->Start({Q(dir.file("long.mp4"))});
    ShowWindow(*w);
    const TOneFile& job = w->List().GetOneFile(0);
    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    // The selected, converting job shows every 90th frame in the preview panel.
    ASSERT_TRUE(WaitUntil([&] { return !w->Preview().Panel()->LastFrame().isNull() || BatchOver(*w); }));
    EXPECT_EQ(w->Preview().Panel()->LastFrame().size(), QSize(320, 240));
    EXPECT_TRUE(w->Preview().Panel()->ShowingFrame());
    ASSERT_TRUE(job.Converting);
    QRect stop = w->ListPanel().View()->ConvertLinkRect(0);
    QTest::mouseClick(w->ListPanel().View()->viewport(), Qt::LeftButton, {}, stop.center());
    ASSERT_TRUE(WaitUntil([&] { return BatchOver(*w); }));
    EXPECT_EQ(job.StoppedByUser, 1);
    EXPECT_LT(job.Progress, 100);
    EXPECT_FALSE(w->Preview().Panel()->ShowingFrame());
    EXPECT_TRUE(w->Button("BtnStartConvert")->isEnabled() || !w->List().Row(0).Checked);
}

TEST(MainWindowBatch, JoinWithoutEncodingMakesOneFile)
{
    TempDir dir;
    std::string a = MakeTestClip(dir.file("a.mp4"), 2.0);
    std::string b = MakeTestClip(dir.file("b.mp4"), 3.0);
    TTestWindow w(dir);
    w->Start({Q(a), Q(b)});
    w->OpenLang("english");
    auto* cjoin = w->findChild<QComboBox*>("CJoin");
    ASSERT_TRUE(cjoin->isEnabled());
    cjoin->setCurrentIndex(1);
    w->CJoinChange(1);
    ASSERT_TRUE(w->Button("BtnStartJoin")->isVisibleTo(w.Window.get()));
    // Only the first job's output button counts in a join.
    ShowWindow(*w);
    w->RepaintList();
    EXPECT_FALSE(w->ListPanel().View()->OutputButtonRect(0).isEmpty());
    EXPECT_TRUE(w->ListPanel().View()->OutputButtonRect(1).isEmpty());
    QTest::mouseClick(w->Button("BtnStartJoin"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return BatchOver(*w); }));
    std::string output = w->List().GetOneFile(0).Opcje.OutputFile;
    ASSERT_TRUE(fs::exists(output)) << output;
    EXPECT_NEAR(testsupport::ProbeDuration(output), 5.0, 0.6);
    EXPECT_EQ(fs::path(output).extension(), ".mkv");
    for (const auto& entry : fs::directory_iterator(fs::path(output).parent_path()))  // no part files left
        EXPECT_TRUE(entry.path() == a || entry.path() == b || entry.path() == output ||
                    entry.path().extension() == ".ini" || entry.is_directory())
            << entry.path();
    // The rows stay checked after a join.
    EXPECT_TRUE(w->List().Row(0).Checked);
    EXPECT_TRUE(w->List().Row(1).Checked);
    EXPECT_TRUE(w.Dialogs->Warnings.isEmpty()) << w.Dialogs->Warnings.join("\n").toStdString();
}

TEST(MainWindowBatch, JoinWithoutEncodingRefusesOtherCodecs)
{
    TempDir dir;
    testsupport::ClipShape shape;
    std::string a = MakeTestClip(dir.file("a.mp4"), 1.0);
    testsupport::MakeClip(dir.file("b.avi"), shape);
    TTestWindow w(dir, {.LangFolder = Q(dir.file("nolang"))});
    w->Start({Q(a), Q(dir.file("b.avi"))});
    w->CJoinChange(1);
    w->BtnStartConvertClick();
    ASSERT_EQ(w.Dialogs->Messages.size(), 1);
    const std::string message = w.Dialogs->Messages[0].toStdString();
    EXPECT_NE(message.find("\"" + dir.file("b.avi") + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("not H.264"), std::string::npos) << message;
    EXPECT_FALSE(w->List().BatchRunning);
    EXPECT_TRUE(w->Button("BtnStartJoin")->isEnabled());
}
