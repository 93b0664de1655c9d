// SPDX-License-Identifier: GPL-3.0-or-later
// Batches from the window: Convert from the button to the finished row and its output, the row's links,
// the info window before and after, a join, what each row says after a batch left alone, closing while
// converting, and the job list files of the File menu.
#include "WindowTestSupport.h"

#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/PreviewPanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

// A clip with 64 KB of noise in its middle: it converts, but part of it cannot be read.
std::string MakeDamagedClip(const std::string& path)
{
    const std::string whole = path + ".whole.mp4";
    if (!testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=6", "-f", "lavfi", "-i", "sine=d=6",
                              "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart",
                              whole}))
        return {};
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (size_t i = 0; i < 65536 && bytes.size() / 2 + i < bytes.size(); ++i)
        bytes[bytes.size() / 2 + i] = char((i * 7919 + 13) % 251);
    std::ofstream(path, std::ios::binary) << bytes;
    fs::remove(whole);
    return path;
}

// A clip that converts for some seconds.
std::string LongClip(const TempDir& dir)
{
    testsupport::ClipShape shape;
    shape.seconds = 30;
    testsupport::MakeClip(dir.file("long.mp4"), shape);
    return dir.file("long.mp4");
}

// What the job list's model gives for a cell.
QVariant Cell(TFMain& w, int row, int column, int role = Qt::DisplayRole)
{
    TJobListModel* model = w.ListPanel().Model();
    return model->data(model->index(row, column), role);
}

void Trigger(TFMain& w, const char* action)
{
    QAction* a = w.findChild<QAction*>(QLatin1String(action));
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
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
    TTestWindow w(dir);
    w->Start({Q(LongClip(dir))});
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

// The converted pictures in the preview keep the shape the output is shown in: a 16:9 picture of
// non-square pixels fills the 16:9 panel, a 4:3 one of square pixels is drawn 4:3.
TEST(MainWindowBatch, ConvertedPicturesAreShownInTheirDisplayShape)
{
    struct Case {
        const char* name;
        const char* size;
        const char* sar;
        double shape;  // drawn width over height
    } cases[] = {
        {"square", "320x240", "1", 4.0 / 3},
        {"wide-pixels", "360x240", "32/27", 16.0 / 9},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string clip = dir.file(std::string(c.name) + ".mp4");
        ASSERT_TRUE(
            testsupport::Ffmpeg({"-f", "lavfi", "-i", std::string("color=c=0x4080C0:r=25:d=30:s=") + c.size, "-vf",
                                 std::string("setsar=") + c.sar, "-c:v", "libx264", "-preset", "ultrafast", clip}));
        TTestWindow w(dir);
        w->Start({Q(clip)});
        ShowWindow(*w);
        TPreviewPanel* panel = w->Preview().Panel();
        QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !panel->LastFrame().isNull() || BatchOver(*w); })) << c.name;
        ASSERT_TRUE(panel->ShowingFrame()) << c.name;
        QApplication::processEvents();
        // Where the picture is drawn: the panel's pixels that are not black.
        const QImage shot = panel->grab().toImage();
        QRect drawn;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 40)
                    drawn |= QRect(x, y, 1, 1);
        ASSERT_FALSE(drawn.isEmpty()) << c.name;
        EXPECT_NEAR(drawn.width(), drawn.height() * c.shape, 2.0)
            << c.name << ": " << drawn.width() << "x" << drawn.height() << " in " << shot.width() << "x"
            << shot.height();
        // As large as the panel holds it.
        EXPECT_TRUE(drawn.height() >= shot.height() - 2 || drawn.width() >= shot.width() - 2) << c.name;
        QTest::mouseClick(w->ListPanel().View()->viewport(), Qt::LeftButton, {},
                          w->ListPanel().View()->ConvertLinkRect(0).center());
        ASSERT_TRUE(WaitUntil([&] { return BatchOver(*w); })) << c.name;
    }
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

// "Always go on": a failed job in the middle of three and a damaged source do not stop the batch or wait
// for a click; afterwards every row says what became of its job, the failed one why (its tooltip, the
// info window), and the failures are listed once. "Check failed jobs" checks the failed row again.
TEST(MainWindowBatch, ABatchLeftAloneGoesOnAndEveryRowSaysWhatHappened)
{
    TempDir dir;
    std::string a = MakeTestClip(dir.file("a.mp4"), 1.0);
    std::string b = MakeTestClip(dir.file("b.mp4"), 1.0);
    std::string c = MakeTestClip(dir.file("c.mp4"), 1.0);
    std::string damaged = MakeDamagedClip(dir.file("damaged.mp4"));
    ASSERT_FALSE(damaged.empty());
    TTestWindow w(dir);
    w->Start({Q(a), Q(b), Q(c), Q(damaged)});
    w->OpenLang("english");
    ASSERT_EQ(w->List().Count(), 4);
    w->Settings().AlwaysGoOn = true;
    ShowWindow(*w);
    const int state = TJobListModel::colState;
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(Cell(*w, row, state).toString(), "waiting");
    fs::remove(b);  // the middle job's source is gone

    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return BatchOver(*w); }));

    const TOneFile& failed = w->List().GetOneFile(1);
    ASSERT_EQ(failed.State, TJobState::Failed);
    const QString reason = Q(failed.Reason);
    EXPECT_NE(reason.indexOf(Q(b)), -1) << reason.toStdString();
    // Nothing waited for a click: no question, no box for the damaged source; one list at the end.
    EXPECT_TRUE(w.Dialogs->ChoiceTexts.isEmpty());
    EXPECT_TRUE(w.Dialogs->Messages.isEmpty()) << w.Dialogs->Messages.join("\n").toStdString();
    ASSERT_EQ(w.Dialogs->Warnings.size(), 1);
    EXPECT_TRUE(w.Dialogs->Warnings[0].startsWith("These jobs failed:"));
    EXPECT_NE(w.Dialogs->Warnings[0].indexOf(reason), -1);

    struct Expected {
        int row;
        QString state;
        bool checked;
        bool output;
    };
    for (const Expected& e : {Expected{0, "done", false, true}, Expected{1, "failed", true, false},
                              Expected{2, "done", false, true}, Expected{3, "done, source damaged", false, true}}) {
        SCOPED_TRACE(e.row);
        const TOneFile& job = w->List().GetOneFile(e.row);
        EXPECT_EQ(Cell(*w, e.row, state).toString(), e.state);
        EXPECT_EQ(w->List().Row(e.row).Checked, e.checked);
        EXPECT_EQ(fs::exists(job.Opcje.OutputFile), e.output);
        EXPECT_EQ(Cell(*w, e.row, TJobListModel::colCheck, Qt::CheckStateRole).toInt(),
                  e.checked ? Qt::Checked : Qt::Unchecked);
    }
    // The failed row never looks done, and says why wherever the pointer rests on it.
    EXPECT_NE(failed.Progress, 100);
    EXPECT_TRUE(Cell(*w, 1, state, Qt::ForegroundRole).isValid());
    EXPECT_FALSE(Cell(*w, 0, state, Qt::ForegroundRole).isValid());
    for (int column : {int(TJobListModel::colLength), int(TJobListModel::colConvertTo), state})
        EXPECT_EQ(Cell(*w, 1, column, Qt::ToolTipRole).toString(), reason) << column;
    EXPECT_EQ(Cell(*w, 1, TJobListModel::colSource, Qt::ToolTipRole).toString(), Q(b) + "\n\n" + reason);
    EXPECT_EQ(Cell(*w, 0, TJobListModel::colSource, Qt::ToolTipRole).toString(), Q(a));
    EXPECT_FALSE(Cell(*w, 0, state, Qt::ToolTipRole).isValid());
    // The damaged source: where, on the row and in the info window.
    const QString notice = Cell(*w, 3, state, Qt::ToolTipRole).toString();
    EXPECT_TRUE(notice.startsWith(Q(damaged) + " damaged between ")) << notice.toStdString();
    EXPECT_TRUE(notice.contains(" could not be read")) << notice.toStdString();

    TFormInfo* info = w->InfoWindow();
    w->InfoLoaded(1, false);
    EXPECT_EQ(info->Label("LStateText")->text(), "failed");
    EXPECT_EQ(info->Label("LReason")->text(), reason);
    EXPECT_TRUE(info->Label("LReason")->isVisibleTo(info));
    w->InfoLoaded(3, false);
    EXPECT_EQ(info->Label("LStateText")->text(), "done, source damaged");
    EXPECT_EQ(info->Label("LReason")->text(), notice);
    w->InfoLoaded(0, false);
    EXPECT_EQ(info->Label("LStateText")->text(), "done");
    EXPECT_FALSE(info->Label("LReason")->isVisibleTo(info));

    // The states in another language.
    w->OpenLang("polish");
    EXPECT_EQ(Cell(*w, 1, state).toString(), Q(w->List().Messages[msgJobWaiting + int(TJobState::Failed)]));
    EXPECT_NE(Cell(*w, 1, state).toString(), "failed");
    w->OpenLang("english");

    // File > Check failed jobs: the failed row, not the done ones.
    w->List().SetAllChecked(false);
    Trigger(*w, "MCheckFailed");
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(w->List().Row(row).Checked, row == 1) << row;
}

// A job whose output exists asks before anything is written; Enter on the question keeps both files,
// so a hasty key never replaces an earlier output.
TEST(MainWindowBatch, AnExistingOutputIsAskedForAndEnterKeepsBoth)
{
    TempDir dir;
    TTestWindow w(dir);
    w->Start({Q(MakeTestClip(dir.file("clip.mp4"), 1.0))});
    w->OpenLang("english");
    ShowWindow(*w);
    const std::string output = w->List().GetOneFile(0).Opcje.OutputFile;
    ASSERT_FALSE(output.empty());
    std::ofstream(output) << "an earlier output";

    w.Dialogs->ChoiceAnswers = {{2, false}};  // skip
    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return BatchOver(*w); }));
    ASSERT_EQ(w.Dialogs->ChoiceTexts.size(), 1);
    EXPECT_TRUE(w.Dialogs->ChoiceTexts[0].contains(Q(output)));
    EXPECT_TRUE(w.Dialogs->ChoiceDefaults[0].startsWith(Q(w->List().Messages[msgKeepBoth])))
        << w.Dialogs->ChoiceDefaults[0].toStdString();
    std::ifstream in(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier output");

    // The desktop program's box presses the default button on Enter.
    TDialogs real;
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Return);
    });
    bool checked = true;
    EXPECT_EQ(real.Choice(nullptr, "caption", "text", {"a", "b", "c"}, 1, "for all", checked), 1);
    EXPECT_FALSE(checked);
}

// In the pause between two jobs the batch still runs: closing asks then too.
TEST(MainWindowBatch, ClosingBetweenTwoJobsAsksToo)
{
    TempDir dir;
    TTestWindow w(dir);
    w->Start({Q(MakeTestClip(dir.file("a.mp4"), 1.0)), Q(MakeTestClip(dir.file("b.mp4"), 1.0))});
    w->OpenLang("english");
    ShowWindow(*w);
    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return w->Driver().AfterJobPending() || BatchOver(*w); }));
    ASSERT_TRUE(w->Driver().AfterJobPending());
    w.Dialogs->QuestionAnswers = {false};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(w.Dialogs->Questions.size(), 1);
    ASSERT_TRUE(WaitUntil([&] { return BatchOver(*w); }));
    EXPECT_EQ(w->List().GetOneFile(1).State, TJobState::Done) << "the batch went on after the answer";
}

// Closing the window while a job converts asks first: "no" goes on converting, "yes" stops the job and
// keeps the part converted so far under the output's name, as the row's Stop link does.
TEST(MainWindowBatch, ClosingWhileConvertingAsksAndStoppingKeepsTheShorterFile)
{
    TempDir dir;
    TTestWindow w(dir);
    w->Start({Q(LongClip(dir))});
    w->OpenLang("english");
    ShowWindow(*w);
    const TOneFile& job = w->List().GetOneFile(0);
    const std::string output = job.Opcje.OutputFile;
    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return job.Progress >= 5 || BatchOver(*w); }));
    ASSERT_TRUE(job.Converting);

    w.Dialogs->QuestionAnswers = {false};
    EXPECT_FALSE(w->close());
    ASSERT_EQ(w.Dialogs->Questions.size(), 1);
    EXPECT_EQ(w.Dialogs->Questions[0], Q(w->List().Messages[msgStopAndQuit]));
    EXPECT_TRUE(w->isVisible());
    const int progress = job.Progress;
    ASSERT_TRUE(WaitUntil([&] { return job.Progress > progress || BatchOver(*w); }));
    EXPECT_TRUE(job.Converting) << "the conversion went on";

    w.Dialogs->QuestionAnswers = {true};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w.Dialogs->Questions.size(), 2);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(job.State, TJobState::Stopped);
    EXPECT_EQ(job.Converting, 0);
    ASSERT_TRUE(fs::exists(output));
    const double length = testsupport::ProbeDuration(output);
    EXPECT_GT(length, 0.5);
    EXPECT_LT(length, 29.0);

    // Closed once: no question when nothing converts.
    w.Dialogs->Questions.clear();
    w->close();
    EXPECT_TRUE(w.Dialogs->Questions.isEmpty());
}

// File > Save job list... writes the list, Open job list... reads it back in place of the list's jobs;
// a damaged file or one of another version is refused, naming why, and the list stays as it was.
TEST(MainWindowBatch, JobListFilesAreWrittenReadAndRefusedWhole)
{
    TempDir dir;
    std::string a = MakeTestClip(dir.file("a.mp4"), 1.0);
    std::string b = MakeTestClip(dir.file("b.mp4"), 1.0);
    TTestWindow w(dir);
    w->Start({Q(a), Q(b)});
    w->OpenLang("english");
    TJobList& list = w->List();
    list.GetOneFile(0).State = TJobState::Failed;
    list.GetOneFile(0).Reason = "It broke.";
    list.GetOneFile(1).VideoEdit.Trim = 1;
    list.GetOneFile(1).VideoEdit.TrimStop = 500;
    list.Row(1).Checked = false;

    const std::string saved = dir.file("lists/mine");  // no extension: the filter's is added
    w.Dialogs->SaveAnswers = {Q(saved)};
    Trigger(*w, "MSaveJobList");
    const std::string file = saved + ".jsonl";
    ASSERT_TRUE(fs::exists(file));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

    // Read back into a list that holds another job: the file's jobs take its place.
    list.RemoveAll();
    w->AddFiles({Q(MakeTestClip(dir.file("other.mp4"), 1.0))});
    w.Dialogs->OpenFileAnswers = {Q(file)};
    Trigger(*w, "MOpenJobList");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 2);
    EXPECT_EQ(list.GetOneFile(0).FileName, a);
    EXPECT_EQ(list.GetOneFile(0).State, TJobState::Failed);
    EXPECT_EQ(list.GetOneFile(0).Reason, "It broke.");
    EXPECT_EQ(list.GetOneFile(1).FileName, b);
    EXPECT_EQ(list.GetOneFile(1).VideoEdit.TrimStop, 500);
    EXPECT_FALSE(list.Row(1).Checked);
    EXPECT_EQ(Cell(*w, 0, TJobListModel::colState).toString(), "failed");
    EXPECT_TRUE(w.Dialogs->Warnings.isEmpty()) << w.Dialogs->Warnings.join("\n").toStdString();

    struct Refused {
        const char* name;
        std::string text;
        QString said;
    };
    const std::string firstLine = text.substr(0, text.find('\n') + 1);
    const Refused cases[] = {
        {"damaged",
         firstLine + "{\"version\":1,\"source\":", "The job list file is damaged and was not read (line 2):"},
        {"other version", firstLine + "{\"version\":2,\"source\":\"x\",\"target\":\"y\"}\n",
         "The job list file was written in another format version (2) and was not read:"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".jsonl");
        std::ofstream(path) << c.text;
        w.Dialogs->Warnings.clear();
        w.Dialogs->OpenFileAnswers = {Q(path)};
        Trigger(*w, "MOpenJobList");
        ASSERT_EQ(w.Dialogs->Warnings.size(), 1);
        EXPECT_EQ(w.Dialogs->Warnings[0], c.said + " " + Q(path));
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.GetOneFile(1).FileName, b);
    }
}
