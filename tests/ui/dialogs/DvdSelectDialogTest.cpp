// SPDX-License-Identifier: GPL-3.0-or-later
// The DVD title selection window on a disc authored for the test, as a VIDEO_TS folder and as an ISO
// image: titles listed, a chapter range and the second sound stream chosen, OK adds the job and it
// converts to the chapters' length.
#include "ui/dialogs/DvdSelectDialog.h"

#include "DialogTestSupport.h"
#include "DvdFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <fstream>

namespace {

class DvdSelect : public DialogJobs {
protected:
    void SetUp() override
    {
        dialog.ShowMessage = [this](const QString& caption, const QString& text) {
            messages.push_back(caption + ": " + text);
        };
    }
    QStringList RowTexts(int row) const
    {
        QStringList texts;
        QTreeWidgetItem* item = dialog.lvTitles->topLevelItem(row);
        for (int c = 0; c < item->columnCount(); ++c)
            texts << item->text(c);
        return texts;
    }
    // Selects a row with a click on its caption, or checks it with a click on its box.
    void ClickRow(int row, bool onCheckBox = false)
    {
        QTreeWidget* list = dialog.lvTitles;
        QRect r = list->visualItemRect(list->topLevelItem(row));
        QPoint at = onCheckBox ? QPoint(r.left() + 12, r.center().y()) : QPoint(r.left() + 60, r.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    TfrmDVDSelect dialog;
    QStringList messages;
};

TEST_F(DvdSelect, ListsTheTitlesOfFolderAndImage)
{
    const dvdfixture::Disc& disc = dvdfixture::SharedDisc();
    for (const std::string& path : {disc.folder, disc.iso}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(dialog.ShowDVDInfo(path));
        ASSERT_EQ(dialog.lvTitles->topLevelItemCount(), 3);
        EXPECT_EQ(RowTexts(0),
                  QStringList({"#1 Length: 00:00:06", "3", "1", "3", "(1) English (AC3 2ch)", "(1) English", "No"}));
        EXPECT_EQ(RowTexts(1),
                  QStringList({"#2 Length: 00:00:04", "2", "1", "2", "(2) English (AC3 2ch)", "N/A", "No"}));
        EXPECT_EQ(RowTexts(2),
                  QStringList({"#3 Length: 00:00:02", "1", "1", "1", "(1) French (AC3 2ch)", "N/A", "No"}));
        // The longest title is selected and probed.
        EXPECT_EQ(dialog.lvTitles->currentItem(), dialog.lvTitles->topLevelItem(0));
        EXPECT_EQ(dialog.LFrameSize->text(), "352x288");
        EXPECT_EQ(dialog.LNorm->text(), "PAL");
        EXPECT_EQ(dialog.LabelPos->text(), "00:00:00/00:00:06");
        EXPECT_EQ(dialog.Item(0).Before.VideoCount, 1);
        EXPECT_EQ(dialog.cboSubtitle->count(), 2);  // English, Disable
        EXPECT_FALSE(dialog.BtnOK->isEnabled());
        EXPECT_EQ(dialog.Item(1).Param.VideoWidth, -1);  // not shown yet
        ClickRow(1);
        EXPECT_EQ(dialog.Item(1).Param.VideoWidth, 352);
        EXPECT_EQ(dialog.cboAudio->count(), 3);
        EXPECT_EQ(dialog.cboAudio->itemText(1), "German (AC3 1ch)");
        EXPECT_EQ(dialog.cboAudio->itemText(2), "Disable");
        EXPECT_EQ(dialog.cboSubtitle->count(), 1);  // "N/A" only
        EXPECT_EQ(dialog.txtTo->maximum(), 2);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Click(dialog.BtnPlay);
    EXPECT_TRUE(dialog.PanelPreview->isVisible());
    EXPECT_TRUE(dialog.Player->Opened());
    SaveShot(&dialog, "dvd-select");
}

TEST_F(DvdSelect, TheWindowKeepsItsSizeWhenPlaying)
{
    ASSERT_TRUE(dialog.ShowDVDInfo(dvdfixture::SharedDisc().folder));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
    const QSize before = dialog.size();
    const QPoint stop = dialog.BtnStop->mapTo(&dialog, dialog.BtnStop->rect().center());
    Click(dialog.BtnPlay);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.Player->Opened());
    EXPECT_EQ(dialog.size(), before);
    // Stop is where it was: a click there lands on it.
    EXPECT_EQ(dialog.BtnStop->mapTo(&dialog, dialog.BtnStop->rect().center()), stop);
    Click(dialog.BtnStop);
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), before);
    // It fits a 1024 x 600 screen.
    EXPECT_LE(dialog.minimumSizeHint().width(), 1000);
    EXPECT_LE(dialog.minimumSizeHint().height(), 560);
}

TEST_F(DvdSelect, ChapterRangeAndSecondSoundStreamConvert)
{
    const dvdfixture::Disc& disc = dvdfixture::SharedDisc();
    ASSERT_TRUE(dialog.ShowDVDInfo(disc.iso));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ClickRow(0);
    ClickRow(1, true);  // checking title 2 selects it
    ASSERT_EQ(dialog.lvTitles->currentItem(), dialog.lvTitles->topLevelItem(1));
    EXPECT_TRUE(dialog.BtnOK->isEnabled());
    dialog.txtFrom->setFocus();
    QTest::keyClick(dialog.txtFrom, Qt::Key_Up);
    EXPECT_EQ(RowTexts(1)[2], "2");
    EXPECT_EQ(dialog.LabelPos->text(), "00:00:00/00:00:02");
    ChooseByKeys(dialog.cboAudio, "German (AC3 1ch)");
    EXPECT_EQ(RowTexts(1)[4], "(2) German (AC3 1ch)");
    Click(dialog.BtnOK);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.HandOver(list));

    ASSERT_EQ(list.Count(), 1);
    const TOneFile& job = list.GetOneFile(0);
    EXPECT_EQ(job.IsDVD, 1);
    EXPECT_EQ(job.Source.DVDTitle, 2);
    EXPECT_EQ(job.Source.DVDFromChapter, 2);
    EXPECT_EQ(job.Source.DVDToChapter, 2);
    EXPECT_EQ(job.Source.DVDAudioID, 1);
    EXPECT_EQ(job.Duration, 2000);
    RunBatch();
    const std::string out = job.Opcje.OutputFile;
    // The chapter's pictures (2 s at 25 fps); its first blocks also bring up to 0.7 s of sound muxed
    // ahead of its first picture.
    EXPECT_NEAR(testsupport::CountFrames(out), 50, 2);
    EXPECT_LT(testsupport::ProbeDuration(out), 2.8);
    EXPECT_NEAR(ToneFrequency(DecodeSound(out, 48000), 48000), 880, 30);  // the German stream
}

TEST_F(DvdSelect, RangeAndStreamChoicesAndTheFirstCheckedTitle)
{
    ASSERT_TRUE(dialog.ShowDVDInfo(dvdfixture::SharedDisc().folder));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // From after To: no length, and OK refuses it.
    dialog.txtFrom->setFocus();
    QTest::keyClick(dialog.txtFrom, Qt::Key_Up);
    QTest::keyClick(dialog.txtFrom, Qt::Key_Up);
    dialog.txtTo->setFocus();
    QTest::keyClick(dialog.txtTo, Qt::Key_Down);
    EXPECT_EQ(dialog.LabelPos->text(), "00:00:00/00:00:00");
    ChooseByKeys(dialog.cboAudio, "Disable");
    EXPECT_EQ(dialog.Item(0).Param.AudioID, -1);
    EXPECT_EQ(RowTexts(0)[4], "Disable");
    Click(dialog.chkDeinterlace);
    EXPECT_EQ(RowTexts(0)[6], dialog.chkDeinterlace->isChecked() ? "Yes" : "No");
    ClickRow(2, true);
    ClickRow(0, true);
    Click(dialog.BtnOK);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("(3)")) << messages[0].toStdString();
    // A proper range: the first checked title in list order is the one handed over.
    dialog.txtFrom->setFocus();
    QTest::keyClick(dialog.txtFrom, Qt::Key_Down);
    Click(dialog.BtnOK);
    EXPECT_FALSE(dialog.isVisible());
    TProbeInfo record;
    ASSERT_TRUE(dialog.CheckedTitle(record));
    EXPECT_EQ(record.DVDTitle, 1);
    EXPECT_EQ(record.DVDFromChapter, 2);
    EXPECT_EQ(record.DVDToChapter, 2);
    EXPECT_EQ(record.DVDAudioID, -1);
    EXPECT_EQ(record.DVDSubtitleID, 0);
    EXPECT_EQ(record.DurationText, "00:00:02");
    EXPECT_EQ(record.Video[0].VideoDurationText, "00:00:02");
}

TEST_F(DvdSelect, PathsThatAreNoDvd)
{
    const std::string damaged = dir.file("damaged.iso");
    {
        std::ofstream f(damaged, std::ios::binary);
        f << std::string(100000, 'x');
    }
    for (const std::string& path : {dir.path().string(), damaged, dir.file("missing")}) {
        messages.clear();
        EXPECT_FALSE(dialog.ShowDVDInfo(path)) << path;
        EXPECT_EQ(messages, QStringList{"Message: No DVD title(s) found. Maybe not a valid DVD."}) << path;
    }
    // The language file's texts are used.
    TMessages translated;
    translated[5] = "Nie znaleziono tytułów DVD.";
    translated[6] = "Komunikat";
    dialog.Messages = &translated;
    messages.clear();
    EXPECT_FALSE(dialog.ShowDVDInfo(damaged));
    EXPECT_EQ(messages, QStringList{"Komunikat: Nie znaleziono tytułów DVD."});
}

}  // namespace
