// SPDX-License-Identifier: GPL-3.0-or-later
// Settings > "Conversions at once" and "When done" in the window: two jobs converting together, a row's
// Stop link stopping its own job only, the time left for the whole list, and the end-of-batch notice.
#include "WindowTestSupport.h"

#include "jobs/JobList.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/MainMenus.h"
#include "ui/windows/PreviewPanel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::TempDir;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QAction* MenuItem(TFMain& w, const char* name)
{
    return w.findChild<QAction*>(QLatin1String(name));
}

bool Over(TFMain& w)
{
    for (int i = 0; i < w.List().Count(); ++i)
        if (w.List().GetOneFile(i).Converting)
            return false;
    return !w.BatchRunning() && !w.Driver().AfterJobPending();
}

TEST(JobsAtOnceWindow, TwoAtOnceWithPreviewTheWholeListsTimeLeftAndARowsStopLink)
{
    TempDir dir;
    const std::string longer = MakeTestClip(dir.file("long.mp4"), 90.0),
                      other = MakeTestClip(dir.file("other.mp4"), 30.0);
    TTestWindow w(dir);
    w->Start({Q(longer), Q(other)});
    w->OpenLang("english");
    ShowWindow(*w);
    ASSERT_EQ(w->List().Count(), 2);
    MenuItem(*w, "MAtOnce2")->trigger();
    EXPECT_EQ(w->Settings().ConversionsAtOnce, 2);

    w->List().Select(0);  // the preview shows the first row's job
    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    const TOneFile& first = w->List().GetOneFile(0);
    const TOneFile& second = w->List().GetOneFile(1);
    ASSERT_TRUE(WaitUntil([&] { return first.Converting && second.Converting && first.Progress > 0; }))
        << "the two jobs did not convert together";
    // The selected row's job shows its pictures in the preview panel, as one job alone would.
    ASSERT_TRUE(WaitUntil([&] { return !w->Preview().Panel()->LastFrame().isNull() || !first.Converting; }));
    EXPECT_EQ(w->Preview().Panel()->LastFrame().size(), QSize(320, 240));

    // "[2/2] (All jobs: mm:ss)" or, while rough, "[2/2] (All jobs: mm:ss-mm:ss)"; once the second job is
    // done, what is left of the first one falls.
    QLabel* listLeft = w->findChild<QLabel*>("LListLeftTime");
    QStringList shown, afterSecond;
    ASSERT_TRUE(WaitUntil([&] {
        const QString text = listLeft->text();
        if (!text.isEmpty() && (shown.isEmpty() || shown.back() != text))
            shown << text;
        if (second.State == TJobState::Done && (afterSecond.isEmpty() || afterSecond.back() != text))
            afterSecond << text;
        return second.State == TJobState::Done && first.Progress >= 60;
    }));
    EXPECT_TRUE(listLeft->isVisibleTo(w.Window.get()));
    const QRegularExpression time(QStringLiteral("(\\d\\d):(\\d\\d)\\)$"));
    auto longest = [&](const QString& text) {
        const QRegularExpressionMatch m = time.match(text);
        return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
    };
    for (const QString& text : shown)
        EXPECT_TRUE(text.startsWith("[2/2] (All jobs: ")) << text.toStdString();
    ASSERT_GE(afterSecond.size(), 2) << shown.join(" | ").toStdString();
    EXPECT_GE(longest(afterSecond.front()), 0) << afterSecond.join(" | ").toStdString();
    EXPECT_LT(longest(afterSecond.back()), longest(afterSecond.front())) << afterSecond.join(" | ").toStdString();

    // The first row's Stop link: its job stops (the second one ended on its own).
    ASSERT_TRUE(first.Converting);
    const QRect stop = w->ListPanel().View()->ConvertLinkRect(0);
    QTest::mouseClick(w->ListPanel().View()->viewport(), Qt::LeftButton, {}, stop.center());
    ASSERT_TRUE(WaitUntil([&] { return Over(*w); }));
    EXPECT_EQ(first.State, TJobState::Stopped);
    EXPECT_EQ(second.State, TJobState::Done);
    EXPECT_NEAR(testsupport::ProbeDuration(second.Opcje.OutputFile), 30.0, 0.2);
    const double kept = testsupport::ProbeDuration(first.Opcje.OutputFile);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 89);
    EXPECT_FALSE(listLeft->isVisibleTo(w.Window.get()));
    EXPECT_FALSE(w->BatchRunning());
    EXPECT_TRUE(w->Button("BtnEditVideo")->isEnabled());
}

// Another language while two jobs convert: the job's time left takes the new caption at once and keeps it
// when its lane's estimate is next updated.
TEST(JobsAtOnceWindow, TheJobsTimeLeftFollowsTheLanguageAtOnceAndAfterItsNextUpdate)
{
    TempDir dir;
    const std::string first = MakeTestClip(dir.file("first.mp4"), 90.0),
                      second = MakeTestClip(dir.file("second.mp4"), 90.0);
    TTestWindow w(dir);
    w->Start({Q(first), Q(second)});
    w->OpenLang("english");
    ShowWindow(*w);
    MenuItem(*w, "MAtOnce2")->trigger();
    w->List().Select(0);
    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    const TOneFile& job = w->List().GetOneFile(0);
    QLabel* left = w->findChild<QLabel*>("LLeftTime");
    // An estimate in English first (not the "--:--:--" shown while there is none).
    ASSERT_TRUE(WaitUntil([&] {
        return left->text().contains(QRegularExpression("^\\(Time Left: \\d")) || job.State != TJobState::Converting;
    }));
    ASSERT_EQ(job.State, TJobState::Converting) << "the job ended before an estimate was shown";

    w->OpenLang("polish");
    EXPECT_TRUE(left->text().startsWith(QString::fromUtf8("(Pozostało: "))) << left->text().toStdString();
    const QString switched = left->text();
    QStringList later;
    ASSERT_TRUE(WaitUntil([&] {
        if (left->text() != switched && (later.isEmpty() || later.back() != left->text()))
            later << left->text();
        return later.size() >= 2 || job.State != TJobState::Converting;
    }));
    ASSERT_FALSE(later.isEmpty()) << "the estimate was not updated while the job converted";
    for (const QString& text : later)
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("(Pozostało: "))) << text.toStdString();
    // The window stops both jobs as it goes.
}

// "When done": a notice naming the jobs done and failed, or the program quits; both settings are kept.
TEST(JobsAtOnceWindow, WhenDoneNotifiesWithTheCountsOrQuits)
{
    TempDir dir;
    const std::string good = MakeTestClip(dir.file("good.mp4"), 1.0);
    const std::string gone = MakeTestClip(dir.file("gone.mp4"), 1.0);
    std::vector<TBatchEndNotice> notices;
    {
        TTestWindow w(dir, {.Notify = [&](const TBatchEndNotice& n) { notices.push_back(n); }});
        w->Start({Q(good), Q(gone)});
        w->OpenLang("english");
        w->Settings().AlwaysGoOn = true;
        std::filesystem::remove(gone);
        MenuItem(*w, "MWhenDoneNotify")->trigger();
        MenuItem(*w, "MAtOnceAuto")->trigger();
        QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Over(*w) && !notices.empty(); }));
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].Title, "Conversions finished");
        EXPECT_EQ(notices[0].Text, "1 done, 1 failed");
        w->close();
    }
    // The settings were kept; "quit" closes the window at the end of the batch.
    TTestWindow w(dir, {.Notify = [&](const TBatchEndNotice& n) { notices.push_back(n); }});
    w->Start({});
    EXPECT_EQ(w->Settings().ConversionsAtOnce, 0);
    EXPECT_EQ(w->Settings().WhenDone, TWhenDone::Notify);
    EXPECT_TRUE(MenuItem(*w, "MAtOnceAuto")->isChecked());
    EXPECT_TRUE(MenuItem(*w, "MWhenDoneNotify")->isChecked());
    MenuItem(*w, "MWhenDoneQuit")->trigger();
    w->AddFiles({Q(good)});
    ShowWindow(*w);
    w->List().GetOneFile(0).Opcje.OutputFile = dir.file("again.mkv");
    QTest::mouseClick(w->Button("BtnStartConvert"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !w->isVisible(); })) << "the window stayed open";
    EXPECT_NEAR(testsupport::ProbeDuration(dir.file("again.mkv")), 1.0, 0.2);
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
