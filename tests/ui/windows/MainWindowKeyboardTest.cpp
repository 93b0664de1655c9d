// SPDX-License-Identifier: GPL-3.0-or-later
// The main window by keyboard alone: the list as one Tab stop with arrows inside, Space and Delete on
// the list, the add and start shortcuts, a visible focus on every stop, and the menus' mnemonics in
// every language.
#include "WindowTestSupport.h"

#include "jobs/JobList.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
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

class MainWindowKeyboard : public ::testing::Test {
protected:
    std::string Clip(const std::string& name)
    {
        std::string target = dir.file(name);
        return fs::exists(target) ? target : MakeTestClip(target, 1.0);
    }
    // The window shown, active, with three jobs, the keyboard on the list's first row.
    void Open(TTestWindow& w)
    {
        w->Start({});
        w->AddFiles({Q(Clip("a.mp4")), Q(Clip("b.mp4")), Q(Clip("c.mp4"))});
        ShowWindow(*w);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.Window.get()));
        TJobListView* view = w->ListPanel().View();
        view->setFocus(Qt::OtherFocusReason);
        view->setCurrentIndex(view->model()->index(0, TJobListModel::colSource));
        ASSERT_TRUE(view->hasFocus());
        ASSERT_EQ(w->List().Selected(), 0);
    }
    TempDir dir;
};

bool InsideList(TFMain& w, QWidget* focus)
{
    return focus && (focus == w.ListPanel().View() || w.ListPanel().View()->isAncestorOf(focus));
}

}  // namespace

TEST_F(MainWindowKeyboard, TheListIsOneTabStopAndArrowsMoveInsideIt)
{
    TTestWindow w(dir);
    Open(w);
    TJobListView* view = w->ListPanel().View();
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(w->List().Selected(), 1);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);  // stays on the last row
    EXPECT_EQ(w->List().Selected(), 2);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(w->List().Selected(), 1);

    // One Tab leaves the list, whichever cell the keyboard was on; Shift+Tab comes back.
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Tab);
    QWidget* after = QApplication::focusWidget();
    EXPECT_FALSE(InsideList(*w, after)) << (after ? after->objectName().toStdString() : "none");
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_TRUE(InsideList(*w, QApplication::focusWidget()));
    EXPECT_EQ(w->List().Selected(), 1);
}

TEST_F(MainWindowKeyboard, SpaceTicksAndDeleteRemovesTheSelectedRow)
{
    TTestWindow w(dir);
    Open(w);
    TJobListView* view = w->ListPanel().View();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(w->List().Row(1).Checked);
    EXPECT_TRUE(w->List().Row(0).Checked);
    EXPECT_EQ(w->List().CheckedCount(), 2);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(w->List().Row(1).Checked);

    // Delete takes the selected row only (checked or not), and the next row is selected.
    w->List().Row(1).Checked = false;
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(w->List().Count(), 2);
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 2);
    EXPECT_EQ(w->List().GetOneFile(0).FileName, Clip("a.mp4"));
    EXPECT_EQ(w->List().GetOneFile(1).FileName, Clip("c.mp4"));
    EXPECT_EQ(w->List().Selected(), 1);
    // On the last row the one before it is selected afterwards.
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(w->List().Count(), 1);
    EXPECT_EQ(w->List().Selected(), 0);

    // A converting row stays, as with "Remove selected".
    w->List().GetOneFile(0).Converting = 1;
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(w->List().Count(), 1);
    w->List().GetOneFile(0).Converting = 0;
}

TEST_F(MainWindowKeyboard, ShortcutsAddFilesAndFoldersAndStartTheBatch)
{
    TTestWindow w(dir);
    Open(w);
    w.Dialogs->OpenFilesAnswers.push_back({Q(MakeTestClip(dir.file("d.mp4"), 1.0))});
    QTest::keyClick(w.Window.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(w->List().Count(), 4);
    EXPECT_EQ(w->List().GetOneFile(3).FileName, dir.file("d.mp4"));

    fs::create_directories(dir.path() / "more");
    fs::copy_file(Clip("a.mp4"), dir.path() / "more" / "e.mp4");
    w.Dialogs->FolderAnswers.push_back(Q((dir.path() / "more").string()));
    QTest::keyClick(w.Window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(w->List().Count(), 5);
    EXPECT_EQ(w->List().GetOneFile(4).FileName, (dir.path() / "more" / "e.mp4").string());

    // Ctrl+Return does nothing while Convert is disabled, and starts it otherwise.
    w->List().SetAllChecked(false);
    w->UpdateControls();
    QTest::keyClick(w.Window.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(w->List().BatchRunning);
    w->List().Row(4).Checked = true;
    w->UpdateControls();
    QTest::keyClick(w.Window.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(w->List().BatchRunning);
    ASSERT_TRUE(WaitUntil([&] { return !w->List().BatchRunning && !w->List().GetOneFile(4).Converting; }));
    EXPECT_TRUE(fs::exists(w->List().GetOneFile(4).Opcje.OutputFile));
}

TEST_F(MainWindowKeyboard, EveryTabStopShowsItsFocus)
{
    TTestWindow w(dir);
    Open(w);
    // Reached with Tab, as a user does (styles draw the focus only after keyboard moves).
    QTest::keyClick(w->ListPanel().View(), Qt::Key_Tab);
    QStringList seen;
    QStringList unseen;
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const QString name = focus->objectName().isEmpty() ? focus->metaObject()->className() : focus->objectName();
        if (seen.contains(name))
            break;
        seen << name;
        // The same widget drawn with and without the keyboard: the pictures differ.
        const QImage with = focus->grab().toImage();
        focus->clearFocus();
        QApplication::processEvents();
        const QImage without = focus->grab().toImage();
        if (with == without)
            unseen << name;
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_GE(seen.size(), 12) << seen.join(' ').toStdString();
    EXPECT_TRUE(seen.contains("ListView")) << seen.join(' ').toStdString();
    EXPECT_TRUE(seen.contains("ImgVolume")) << seen.join(' ').toStdString();
    EXPECT_TRUE(unseen.isEmpty()) << "no focus shown on: " << unseen.join(' ').toStdString() << " of "
                                  << seen.join(' ').toStdString();
}

TEST_F(MainWindowKeyboard, MenusHaveOneMnemonicPerItemInEveryLanguage)
{
    TTestWindow w(dir);
    w->Start();
    for (const char* language : {"english", "polish", "portuguese"}) {
        w->OpenLang(QLatin1String(language));
        QList<QList<QAction*>> menus{w->menuBar()->actions()};
        for (QAction* top : w->menuBar()->actions())
            menus << top->menu()->actions();
        for (const QList<QAction*>& actions : menus) {
            QList<QKeySequence> keys;
            for (QAction* a : actions) {
                if (a->isSeparator())
                    continue;
                QKeySequence key = QKeySequence::mnemonic(a->text());
                EXPECT_FALSE(key.isEmpty()) << language << ": " << a->text().toStdString();
                EXPECT_FALSE(!key.isEmpty() && keys.contains(key)) << language << ": " << a->text().toStdString();
                keys << key;
            }
        }
    }
    EXPECT_EQ(w->findChild<QAction*>("MAddFile")->shortcut(), QKeySequence(QKeySequence::Open));
}
