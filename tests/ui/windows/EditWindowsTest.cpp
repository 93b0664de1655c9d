// SPDX-License-Identifier: GPL-3.0-or-later
// The editing windows in the desktop program: opened from the main window's buttons and menus, above
// it, translated with it, a DVD title added through the DVD menu, subtitle settings kept at close.
#include "ui/windows/EditWindows.h"

#include "DvdFixture.h"
#include "WindowTestSupport.h"
#include "jobs/JobList.h"
#include "profiles/IniFile.h"
#include "ui/windows/JobListView.h"
#include "settings/SettingsStore.h"
#include "ui/dialogs/AudioEditDialog.h"
#include "ui/dialogs/DvdSelectDialog.h"
#include "ui/dialogs/SubtitleSettingsDialog.h"
#include "ui/dialogs/VideoEditDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

TEST(EditWindows, OpenFromTheMainWindowAndFollowItsLanguage)
{
    testsupport::TempDir dir;
    TTestWindow w(dir);
    TEditWindows e = AttachEditWindows(*w);
    w->Start({Q(MakeTestClip(dir.file("clip.mp4")))});
    ShowWindow(*w);
    ASSERT_EQ(w->List().Count(), 1);
    ASSERT_EQ(w->List().Selected(), 0);

    QTest::mouseClick(w->Button("BtnEditAudio"), Qt::LeftButton);
    EXPECT_TRUE(e.Audio->isVisible());
    EXPECT_EQ(e.Audio->parentWidget(), &*w);  // stays above the main window
    EXPECT_EQ(e.Audio->CSampleRate->currentText(), "48000");
    QTest::mouseClick(w->Button("BtnEditVideo"), Qt::LeftButton);
    EXPECT_TRUE(e.Video->isVisible());
    EXPECT_EQ(e.Video->LFileName->text(), "clip.mp4");
    w->findChild<QAction*>("MSubtitles")->trigger();
    EXPECT_TRUE(e.Subtitles->isVisible());

    w->OpenLang("polish");
    EXPECT_EQ(e.Audio->findChild<QLabel*>("LSampleRate")->text(), "Częstotliwość próbkowania:");
    EXPECT_EQ(e.Audio->CDisableAudio->text(), "Bez dźwięku");
    EXPECT_EQ(e.Video->BtnOK->text(), "Zapisz");
    EXPECT_EQ(e.Video->BtnTrim->text(), "Przycinanie");
    EXPECT_EQ(e.Video->BtnPlay->toolTip(), "Odtwórz");
    EXPECT_EQ(e.Subtitles->GSubFontType->title(), " Rodzaj napisów ");
    EXPECT_EQ(e.Subtitles->FontTypes[2]->text(), "Nieprzezroczyste");
    EXPECT_EQ(e.Dvd->chkDeinterlace->text(), "Usuń przeplot");
    EXPECT_EQ(e.Video->windowTitle(), "Edycja obrazu");
    EXPECT_EQ(e.Audio->windowTitle(), "Edycja dźwięku");
    EXPECT_EQ(e.Subtitles->windowTitle(), "Ustawienia napisów");
    EXPECT_EQ(e.Dvd->windowTitle(), "Dodaj tytuł(y) DVD");
    w->OpenLang("english");
    EXPECT_EQ(e.Audio->findChild<QLabel*>("LSampleRate")->text(), "Sample Rate:");
    EXPECT_EQ(e.Video->windowTitle(), "Video Edit");

    // The subtitle settings window changes the renderer's settings; closing the program keeps them.
    e.Subtitles->NapisyCzas->setValue(7);
    w->close();
    TSettingsStore store(Q(dir.file("settings.ini")));
    EXPECT_EQ(store.ReadFloat("NapisyCzas"), 7);
}

TEST(EditWindows, DvdTitleListFollowsTheLanguage)
{
    testsupport::TempDir dir;
    TTestWindow w(dir);
    TEditWindows e = AttachEditWindows(*w);
    w->Start();
    ASSERT_TRUE(e.Dvd->ShowDVDInfo(dvdfixture::SharedDisc().folder));
    QTreeWidget* titles = e.Dvd->lvTitles;
    auto row = [titles](int i) {
        QStringList texts;
        for (int c = 0; c < titles->columnCount(); ++c)
            texts << titles->topLevelItem(i)->text(c);
        return texts;
    };
    e.Dvd->chkDeinterlace->click();  // title 1: "Yes"

    w->OpenLang("polish");
    EXPECT_EQ(row(0),
              QStringList({"#1 Długość: 00:00:06", "3", "1", "3", "(1) angielski (AC3 2ch)", "(1) angielski", "Tak"}));
    EXPECT_EQ(row(1), QStringList({"#2 Długość: 00:00:04", "2", "1", "2", "(2) angielski (AC3 2ch)", "Brak", "Nie"}));
    EXPECT_EQ(titles->headerItem()->text(1), "Rozdziały");
    EXPECT_EQ(e.Dvd->cboAudio->itemText(e.Dvd->cboAudio->count() - 1), "Wyłącz");
    EXPECT_EQ(e.Dvd->cboAudio->itemText(0), "angielski (AC3 2ch)");
    EXPECT_EQ(e.Dvd->LNorm->text(), "PAL");
    EXPECT_EQ(e.Dvd->findChild<QLabel*>("LNormCaption")->text(), "Norma:");
    // Rows made while Polish is on are Polish too.
    ASSERT_TRUE(e.Dvd->ShowDVDInfo(dvdfixture::SharedDisc().iso));
    EXPECT_EQ(row(2)[0], "#3 Długość: 00:00:02");

    w->OpenLang("portuguese");
    EXPECT_EQ(row(0)[4], "(1) Inglês (AC3 2ch)");
    EXPECT_EQ(e.Dvd->cboSubtitle->itemText(0), "Inglês");
    w->OpenLang("english");
    EXPECT_EQ(row(1), QStringList({"#2 Length: 00:00:04", "2", "1", "2", "(2) English (AC3 2ch)", "N/A", "No"}));
    EXPECT_EQ(e.Dvd->cboAudio->itemText(0), "English (AC3 2ch)");
    EXPECT_EQ(titles->headerItem()->text(6), "Deinterlace");
}

TEST(EditWindows, DvdMenuAddsTheTitleChosenInTheSelectionWindow)
{
    const dvdfixture::Disc& disc = dvdfixture::SharedDisc();
    testsupport::TempDir dir;
    TTestWindow w(dir);
    TEditWindows e = AttachEditWindows(*w);
    w->Start();
    w.Dialogs->SaveAnswers.push_back(Q(dir.file("title.mkv")));
    QTimer::singleShot(0, e.Dvd, [&] {
        e.Dvd->lvTitles->topLevelItem(2)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(e.Dvd->BtnOK, Qt::LeftButton);
    });
    w->DoDVDMenuClick(Q(disc.iso));
    ASSERT_EQ(w->List().Count(), 1);
    const TOneFile& job = w->List().GetOneFile(0);
    EXPECT_EQ(job.IsDVD, 1);
    EXPECT_EQ(job.Source.DVDTitle, 3);
    EXPECT_EQ(job.Source.DVDPath, disc.iso);
    EXPECT_EQ(job.Opcje.OutputFile, dir.file("title.mkv"));

    // Not a DVD: the message, and nothing is added.
    std::vector<QString> shown;
    e.Dvd->ShowMessage = [&](const QString&, const QString& text) { shown.push_back(text); };
    w->DoDVDMenuClick(Q(dir.path().string()));
    EXPECT_EQ(shown, std::vector<QString>{"No DVD title(s) found. Maybe not a valid DVD."});
    EXPECT_EQ(w->List().Count(), 1);
}

// The targets a row's output button offers, category by category ("Video/Matroska Video", ...), as the
// user sees them when the button is clicked.
QStringList OfferedTargets(TFMain& w, int row)
{
    TJobListView* view = w.ListPanel().View();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->OutputButtonRect(row).center());
    QMenu* popup = w.Menus().OutputPopup();
    QStringList offered;
    if (!WaitUntil([&] { return popup->isVisible(); }, 5000))
        return offered;
    for (QAction* category : popup->actions())
        if (category->menu())
            for (QAction* target : category->menu()->actions())
                offered << QString(category->text()).remove('&') + "/" + QString(target->text()).remove('&');
    popup->hide();
    return offered;
}

// Answers the next name prompt with name, as typed, once it is on the screen; the prompt's label goes
// into asked.
void AnswerNamePrompt(const QString& name, QString& asked)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, &asked] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible())
            return;
        asked = prompt->labelText();
        QLineEdit* edit = prompt->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        poll->deleteLater();
    });
    poll->start(20);
}

// "Save as my target..." in the video edit window: the job's settings (here a constant quality) are kept
// under the name the user types, offered at once in every row's menu under "My targets", written to the
// user's file and offered again after a restart.
TEST(EditWindows, SaveAsMyTargetKeepsTheJobsSettingsUnderTheTypedName)
{
    testsupport::TempDir dir;
    const std::string ownFile = dir.file("My targets.ini");
    {
        TTestWindow w(dir);
        TEditWindows e = AttachEditWindows(*w);
        w->Start({Q(MakeTestClip(dir.file("clip.mp4"))), Q(MakeTestClip(dir.file("other.mp4")))});
        w->OpenLang("english");
        ShowWindow(*w);
        EXPECT_FALSE(OfferedTargets(*w, 1).join("|").contains("My targets/"));
        w->List().Select(0);
        QTest::mouseClick(w->Button("BtnEditVideo"), Qt::LeftButton);
        ASSERT_TRUE(e.Video->isVisible());
        e.Video->CVideoEncoder->setCurrentText("H264");
        QTest::mouseClick(e.Video->CConstantQuality, Qt::LeftButton, {},
                          QPoint(8, e.Video->CConstantQuality->height() / 2));
        ASSERT_TRUE(e.Video->CConstantQuality->isChecked());
        e.Video->SQuality->setValue(30);

        QString asked;
        AnswerNamePrompt("Small phone clips", asked);
        QTest::mouseClick(e.Video->BtnSaveTarget, Qt::LeftButton);
        EXPECT_EQ(asked, "Name of the target:");
        EXPECT_FALSE(e.Video->isVisible());  // the edit itself was saved too
        EXPECT_TRUE(w.Dialogs->Messages.isEmpty()) << w.Dialogs->Messages.join("\n").toStdString();

        // Offered at once, in the other row's menu as well.
        EXPECT_TRUE(OfferedTargets(*w, 1).contains("My targets/Small phone clips"));
        ASSERT_TRUE(std::filesystem::exists(ownFile));
        TIniFile written(ownFile);
        EXPECT_EQ(written.ReadString("Profile", "Description0", ""), "Small phone clips");
        EXPECT_TRUE(written.ReadString("Profile", "Options0", "").find("crf=30") != std::string::npos)
            << written.ReadString("Profile", "Options0", "");
        w->close();
    }
    TTestWindow w(dir);
    w->Start({Q(dir.file("clip.mp4"))});
    ShowWindow(*w);
    EXPECT_TRUE(OfferedTargets(*w, 0).contains("My targets/Small phone clips"));
}

// A damaged file of own targets: the window says so once it is up, naming the file, and offers the
// built-in targets; a name of a built-in target is refused when saving.
TEST(EditWindows, ADamagedFileOfOwnTargetsIsNamedAtStartAndTheBuiltInTargetsStay)
{
    testsupport::TempDir dir;
    const std::string ownFile = dir.file("My targets.ini");
    {
        std::ofstream damaged(ownFile);
        damaged << "[Profile]\nCount=1\nDescription0=Mine\nIsVideo0=1\nVideoBitrate0=lots\n";
    }
    TTestWindow w(dir);
    TEditWindows e = AttachEditWindows(*w);
    w->Start({Q(MakeTestClip(dir.file("clip.mp4")))});
    w->OpenLang("english");
    ShowWindow(*w);
    ASSERT_TRUE(WaitUntil([&] { return !w.Dialogs->Messages.isEmpty(); }, 5000));
    ASSERT_EQ(w.Dialogs->Messages.size(), 1);
    EXPECT_TRUE(w.Dialogs->Messages[0].startsWith("Your own targets in \"" + Q(ownFile) + "\" cannot be read ("))
        << w.Dialogs->Messages[0].toStdString();
    EXPECT_TRUE(w.Dialogs->Messages[0].endsWith("only the built-in targets are offered."));
    const QStringList offered = OfferedTargets(*w, 0);
    EXPECT_TRUE(offered.contains("Video/Matroska Video"));
    EXPECT_TRUE(offered.contains("Efficient video/MKV AV1"));
    EXPECT_FALSE(offered.join("|").contains("My targets/"));

    // A built-in target's name is refused, and the damaged file is left as it was.
    QTest::mouseClick(w->Button("BtnEditAudio"), Qt::LeftButton);
    QString asked;
    AnswerNamePrompt("Matroska Video", asked);
    QTest::mouseClick(e.Audio->BtnSaveTarget, Qt::LeftButton);
    ASSERT_EQ(w.Dialogs->Messages.size(), 2);
    EXPECT_EQ(w.Dialogs->Messages[1], "\"Matroska Video\" is the name of a built-in target; choose another name.");
    TIniFile kept(ownFile);
    EXPECT_EQ(kept.ReadString("Profile", "VideoBitrate0", ""), "lots");
}

}  // namespace
