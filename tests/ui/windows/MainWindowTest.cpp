// SPDX-License-Identifier: GPL-3.0-or-later
// The main window without conversions: start-up, adding by dialog, drop and folder, removal, the state
// of the controls, the row's subtitle controls and output menu, drive menus, settings, the preview
// controls and snapshots.
#include "WindowTestSupport.h"

#include "jobs/JobList.h"
#include "settings/SettingsStore.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListView.h"
#include "ui/widgets/VolumeBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Converts test paths, kept as std::string, to the QString the window's API takes, reading the
// bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Flattens a menu into one string per action, "-" for a separator and a " (disabled)" suffix on
// disabled items, so a whole menu can be compared in order with a single QStringList.
QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (disabled)"));
    return texts;
}

// Finds the first action whose text matches once every '&' is removed, so lookups ignore mnemonic
// markers; returns nullptr when nothing matches, which callers check before use.
QAction* FindAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (QString(a->text()).remove('&') == text)
            return a;
    return nullptr;
}

// Clips are generated once per suite into a shared folder, and each test copies the ones it needs
// into its own folder, because a job's output file is placed beside its source.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created before the first test of the suite and deleted after the last, so every test
        // sees the same generated sources.
        clips = new TempDir;
        MakeTestClip(clips->file("a.mp4"));
        MakeTestClip(clips->file("b.mp4"));
        MakeTestClip(clips->file("c.mp4"));
        // The false third argument makes the source that later tests treat as audio-only, with the
        // audio conversion chosen for it.
        MakeTestClip(clips->file("song.mp3"), 2.0, false);
    }
    static void TearDownTestSuite()
    {
        delete clips;
        clips = nullptr;
    }
    // A copy of a clip in this test's folder (outputs go beside their sources).
    std::string Clip(const std::string& name)
    {
        // Copies on the first call only; later calls return the same path, so a test can call Clip
        // again just to get the expected file name.
        std::string target = dir.file(name);
        if (!fs::exists(target))
            fs::copy_file(clips->file(name), target);
        return target;
    }
    static TempDir* clips;
    TempDir dir;
};
// Static member definition; it stays null outside the suite's lifetime.
TempDir* MainWindowTest::clips = nullptr;

}  // namespace

// Only the clip that exists is added: missing.mp4 is never created, so the window skips it at
// start-up and the list and its model both hold one row.
TEST_F(MainWindowTest, StartUpAppliesTheLanguageAndAddsTheFilesNamed)
{
    TTestWindow w(dir);
    w->Start({Q(Clip("a.mp4")), Q(dir.file("missing.mp4"))});
    ASSERT_EQ(w->List().Count(), 1);
    EXPECT_EQ(w->List().GetOneFile(0).FileName, Clip("a.mp4"));
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 1);
    EXPECT_EQ(w->ListPanel()
                  .Model()
                  ->data(w->ListPanel().Model()->index(0, TJobListModel::colSource), Qt::DisplayRole)
                  .toString(),
              "a.mp4");
    // The system's language is English here, or the saved one; either way a language file was applied, so
    // the row links have their texts.
    EXPECT_FALSE(w->List().Messages[25].empty());
    EXPECT_NE(w->List().Messages[25], "-");
    EXPECT_EQ(MenuTexts(w->Menus().LanguageMenu()), QStringList({"english", "polish", "portuguese"}));
    EXPECT_TRUE(w->Menus().LanguageMenu()->isEnabled());
    // Counts only actions that are both checked and named as the current language, so a result of
    // one shows the applied language carries the check mark; it does not by itself show that every
    // other language is unchecked.
    int checked = 0;
    for (QAction* a : w->Menus().LanguageMenu()->actions())
        checked += a->isChecked() && a->text() == w->CurrentLanguage();
    EXPECT_EQ(checked, 1);
}

TEST_F(MainWindowTest, AddsByDialogAndRefusesDuplicatesAndUnreadableFiles)
{
    // The language folder points at a path that is never created, so no language file can be
    // applied and the message texts checked below are the ones the window uses without one.
    TTestWindow w(dir, {.LangFolder = Q(dir.file("nolang"))});
    w->Start();
    // A file with a media extension but plain text inside, to be refused as unreadable rather than
    // by its name.
    QFile bad(Q(dir.file("notmedia.mp4")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a video");
    bad.close();
    // Each pushed entry answers one open-files dialog, consumed in order, so this first click adds
    // two new files.
    w.Dialogs->OpenFilesAnswers.push_back({Q(Clip("a.mp4")), Q(Clip("b.mp4"))});
    QTest::mouseClick(w->Button("BtnAddFile"), Qt::LeftButton);
    ASSERT_EQ(w->List().Count(), 2);
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 2);
    // The output name is the source's stem with "_(Movelta)" and the default Matroska extension,
    // in the source's folder.
    EXPECT_EQ(w->List().GetOneFile(1).Opcje.OutputFile, dir.file("b_(Movelta).mkv"));

    // The second batch holds a duplicate and the unreadable file; neither is added and each
    // produces one message, in the order given.
    w.Dialogs->OpenFilesAnswers.push_back({Q(Clip("a.mp4")), Q(dir.file("notmedia.mp4"))});
    QTest::mouseClick(w->Button("BtnAddFile"), Qt::LeftButton);
    EXPECT_EQ(w->List().Count(), 2);
    ASSERT_EQ(w.Dialogs->Messages.size(), 2);
    EXPECT_EQ(w.Dialogs->Messages[0], "File a.mp4 allready exists in Convert List!");
    EXPECT_TRUE(w.Dialogs->Messages[1].contains("notmedia.mp4")) << w.Dialogs->Messages[1].toStdString();

    // A cancelled dialog adds nothing.
    QTest::mouseClick(w->Button("BtnAddFile"), Qt::LeftButton);
    // No answer is left in the queue for this third click, so the list keeps its two rows.
    EXPECT_EQ(w->List().Count(), 2);
}

TEST_F(MainWindowTest, DroppedNamesKeepTheirOrderFoldersAddTheirMediaAndOthersAreIgnored)
{
    TTestWindow w(dir);
    w->Start();
    w->show();
    // Inside the dropped folder: one audio file, a subfolder with a video and a text file; only
    // the audio file is expected to be taken.
    fs::create_directories(dir.path() / "media" / "inner");
    fs::copy_file(clips->file("song.mp3"), dir.path() / "media" / "song.mp3");
    fs::copy_file(clips->file("a.mp4"), dir.path() / "media" / "inner" / "deep.mp4");
    // The temporary QFile creates an empty notes.txt and closes it when the statement ends.
    QFile((dir.path() / "media" / "notes.txt").c_str()).open(QIODevice::WriteOnly);
    QMimeData mime;
    // Drop order is c, a missing file, the folder, a, b; the expected list c, song, a, b shows the
    // folder's media taking the folder's place and the missing file dropped without a message.
    mime.setUrls({QUrl::fromLocalFile(Q(Clip("c.mp4"))), QUrl::fromLocalFile(Q(dir.file("gone.mp4"))),
                  QUrl::fromLocalFile(Q((dir.path() / "media").string())), QUrl::fromLocalFile(Q(Clip("a.mp4"))),
                  QUrl::fromLocalFile(Q(Clip("b.mp4")))});
    // Drag events go to the viewport, the widget that receives them in an item view.
    QWidget* target = w->ListPanel().View()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Acceptance of the enter event is checked separately, so a view that refuses the drag fails
    // here rather than at the row count.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_EQ(w->List().Count(), 4);
    EXPECT_EQ(w->List().GetOneFile(0).FileName, Clip("c.mp4"));
    EXPECT_EQ(w->List().GetOneFile(1).FileName, (dir.path() / "media" / "song.mp3").string());
    EXPECT_EQ(w->List().GetOneFile(2).FileName, Clip("a.mp4"));
    EXPECT_EQ(w->List().GetOneFile(3).FileName, Clip("b.mp4"));
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 4);
    EXPECT_TRUE(w.Dialogs->Messages.isEmpty()) << w.Dialogs->Messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, AddFolderTakesMediaFilesButNotSubfolders)
{
    TTestWindow w(dir);
    w->Start();
    fs::create_directories(dir.path() / "media" / "inner");
    fs::copy_file(clips->file("a.mp4"), dir.path() / "media" / "one.mp4");
    // The upper-case .MP3 extension must still count as media, while the subfolder's video and the
    // text file are skipped.
    fs::copy_file(clips->file("song.mp3"), dir.path() / "media" / "two.MP3");
    fs::copy_file(clips->file("b.mp4"), dir.path() / "media" / "inner" / "deep.mp4");
    QFile((dir.path() / "media" / "notes.txt").c_str()).open(QIODevice::WriteOnly);
    w.Dialogs->FolderAnswers.push_back(Q((dir.path() / "media").string()));
    QTest::mouseClick(w->Button("BtnAddFolder"), Qt::LeftButton);
    ASSERT_EQ(w->List().Count(), 2);
    EXPECT_EQ(w->List().GetOneFile(0).FileName, (dir.path() / "media" / "one.mp4").string());
    EXPECT_EQ(w->List().GetOneFile(1).FileName, (dir.path() / "media" / "two.MP3").string());
    // The audio-only file gets the audio conversion.
    EXPECT_EQ(w->List().GetOneFile(1).ConvertTo, "Audio-MP3 Audio");
}

TEST_F(MainWindowTest, RemovalKeepsUncheckedAndConvertingRows)
{
    TTestWindow w(dir);
    w->Start({Q(Clip("a.mp4")), Q(Clip("b.mp4")), Q(Clip("c.mp4"))});
    ASSERT_EQ(w->List().Count(), 3);
    // Remove takes checked rows only, so unchecking row 1 leaves b.mp4 as the single survivor.
    w->List().Row(1).Checked = false;
    QTest::mouseClick(w->Button("BtnRemove"), Qt::LeftButton);
    ASSERT_EQ(w->List().Count(), 1);
    EXPECT_EQ(w->List().GetOneFile(0).FileName, Clip("b.mp4"));

    w->AddFiles({Q(Clip("a.mp4"))});
    // b.mp4 is row 0 again, since a.mp4 was appended after it; marking it converting makes Remove
    // all keep it and drop only a.mp4.
    w->List().GetOneFile(0).Converting = 1;
    QTest::mouseClick(w->Button("BtnRemoveAll"), Qt::LeftButton);
    ASSERT_EQ(w->List().Count(), 1);
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 1);
    // Cleared so the last Remove all can empty the list.
    w->List().GetOneFile(0).Converting = 0;
    QTest::mouseClick(w->Button("BtnRemoveAll"), Qt::LeftButton);
    EXPECT_EQ(w->List().Count(), 0);
}

TEST_F(MainWindowTest, ControlsFollowTheListState)
{
    TTestWindow w(dir);
    w->Start();
    auto* cjoin = w->findChild<QComboBox*>("CJoin");
    ASSERT_NE(cjoin, nullptr);
    // With an empty list, every control that needs a job starts disabled.
    EXPECT_FALSE(w->Button("BtnStartConvert")->isEnabled());
    EXPECT_FALSE(w->Button("BtnRemove")->isEnabled());
    EXPECT_FALSE(w->Button("BtnRemoveAll")->isEnabled());
    EXPECT_FALSE(w->Button("BtnEditVideo")->isEnabled());
    EXPECT_FALSE(w->Button("BtnPlay")->isEnabled());

    w->AddFiles({Q(Clip("a.mp4"))});
    EXPECT_TRUE(w->Button("BtnStartConvert")->isEnabled());
    // Joining needs more than one job, so the join box stays off with a single row.
    EXPECT_FALSE(cjoin->isEnabled());
    EXPECT_TRUE(w->Button("BtnEditVideo")->isEnabled());
    EXPECT_TRUE(w->Button("BtnEditAudio")->isEnabled());
    EXPECT_TRUE(w->Button("BtnPlay")->isEnabled());

    w->AddFiles({Q(Clip("song.mp3"))});
    EXPECT_TRUE(cjoin->isEnabled());
    // The audio-only job is selected: no picture to edit.
    EXPECT_EQ(w->List().Selected(), 1);
    EXPECT_FALSE(w->Button("BtnEditVideo")->isEnabled());
    EXPECT_TRUE(w->Button("BtnEditAudio")->isEnabled());

    // Choosing a join mode swaps the start button for the join button; isVisibleTo is used because
    // the window is never shown here, where isVisible would be false for both.
    w->CJoinChange(2);
    EXPECT_TRUE(w->Button("BtnStartJoin")->isVisibleTo(w.Window.get()));
    EXPECT_FALSE(w->Button("BtnStartConvert")->isVisibleTo(w.Window.get()));
    w->CJoinChange(0);
    EXPECT_FALSE(w->Button("BtnStartJoin")->isVisibleTo(w.Window.get()));
    EXPECT_TRUE(w->Button("BtnStartConvert")->isVisibleTo(w.Window.get()));

    // Unchecking rows through the header check box.
    w->findChild<QCheckBox*>("CSelectALL")->click();  // checks: every row stays checked
    w->findChild<QCheckBox*>("CSelectALL")->click();  // unchecks every row
    EXPECT_EQ(w->List().CheckedCount(), 0);
    EXPECT_FALSE(w->Button("BtnStartConvert")->isEnabled());
    EXPECT_FALSE(w->Button("BtnRemove")->isEnabled());
    EXPECT_TRUE(w->Button("BtnRemoveAll")->isEnabled());
    // The select-all button checks both rows again after the header box cleared them.
    QTest::mouseClick(w->Button("BtnSelectALL"), Qt::LeftButton);
    EXPECT_EQ(w->List().CheckedCount(), 2);

    // No row selected: edit and play buttons off, position reset.
    w->ListPanel().View()->clearSelection();
    // With no selection the list reports -1.
    EXPECT_EQ(w->List().Selected(), -1);
    EXPECT_FALSE(w->Button("BtnEditAudio")->isEnabled());
    EXPECT_FALSE(w->Button("BtnPlay")->isEnabled());
    EXPECT_FALSE(w->Button("BtnSnapShot")->isEnabled());
    EXPECT_EQ(w->findChild<QLabel*>("LabelPos")->text(), "00:00:00/00:00:00");
}

TEST_F(MainWindowTest, RowSubtitleLinkAndCheckBox)
{
    TTestWindow w(dir);
    w->Start({Q(Clip("a.mp4"))});
    // The window is shown so the view has a layout and the row's link and check-box rectangles are
    // computed.
    ShowWindow(*w);
    TJobListView* view = w->ListPanel().View();
    QRect link = view->SubtitleLinkRect(0);
    ASSERT_FALSE(link.isEmpty());
    EXPECT_TRUE(view->SubtitleCheckRect(0).isEmpty());  // no subtitle file yet
    std::string srt = dir.file("a_subs.srt");
    QFile f(Q(srt));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A one-cue SubRip file, enough to be accepted as a subtitle.
    f.write("1\n00:00:00,500 --> 00:00:01,500\nHi\n");
    f.close();
    w.Dialogs->OpenFileAnswers.push_back(Q(srt));
    // The click lands at the link's centre in viewport coordinates, which opens the single-file
    // dialog answered above.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, link.center());
    EXPECT_EQ(w->List().GetOneFile(0).SubtitleFile, srt);
    // Picking a subtitle file also switches it on; the check box then appears and each click on it
    // toggles SubtitleOn.
    EXPECT_EQ(w->List().GetOneFile(0).SubtitleOn, 1);
    QRect box = view->SubtitleCheckRect(0);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(w->List().GetOneFile(0).SubtitleOn, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(w->List().GetOneFile(0).SubtitleOn, 1);
}

TEST_F(MainWindowTest, RowOutputMenuChangesTheJobsOutput)
{
    TTestWindow w(dir);
    w->Start({Q(Clip("a.mp4"))});
    ShowWindow(*w);
    TJobListView* view = w->ListPanel().View();
    QRect button = view->OutputButtonRect(0);
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    QMenu* popup = w->Menus().OutputPopup();
    // Waits up to five seconds for the popup opened by the click on the row's output button.
    ASSERT_TRUE(WaitUntil([&] { return popup->isVisible(); }, 5000));
    // The job's current output is checked.
    QAction* video = FindAction(popup, "Video");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->menu(), nullptr);
    EXPECT_TRUE(video->isChecked());
    EXPECT_TRUE(FindAction(video->menu(), "Matroska Video")->isChecked());
    QAction* audio = FindAction(popup, "Audio");
    ASSERT_NE(audio, nullptr);
    QAction* mp3 = FindAction(audio->menu(), "MP3 Audio");
    ASSERT_NE(mp3, nullptr);
    // The popup is hidden first and the submenu action is triggered directly, which has the same
    // effect as choosing it.
    popup->hide();
    mp3->trigger();
    EXPECT_EQ(w->List().GetOneFile(0).ConvertTo, "Audio-MP3 Audio");
    // The output extension follows the chosen format: the same stem now ends in .mp3 instead of
    // .mkv.
    EXPECT_EQ(w->List().GetOneFile(0).Opcje.OutputFile, dir.file("a_(Movelta).mp3"));
    EXPECT_EQ(
        w->ListPanel().Model()->data(w->ListPanel().Model()->index(0, TJobListModel::colConvertTo), Qt::DisplayRole),
        "Audio-MP3 Audio");
    // An audio job no longer offers picture editing.
    EXPECT_FALSE(w->Button("BtnEditVideo")->isEnabled());
}

TEST_F(MainWindowTest, DriveMenusListTheDrivesOrSayThereIsNone)
{
    {
        // The drive list given to the window is fake; both menus list the same device paths under
        // the "DVD Device" label, before a separator and the image entries.
        TTestWindow w(dir, {.Drives = {"/dev/sr0", "/dev/sr1"}});
        w->Start();
        w->OpenLang("english");
        EXPECT_EQ(MenuTexts(w->Menus().DVDMenu()), QStringList({"DVD Device (/dev/sr0)", "DVD Device (/dev/sr1)", "-",
                                                                "Select DVD ISO File", "Select DVD Folder"}));
        EXPECT_EQ(MenuTexts(w->Menus().CDMenu()),
                  QStringList({"DVD Device (/dev/sr0)", "DVD Device (/dev/sr1)", "-", "CD image (.cue, .toc)..."}));
        // Switching language retranslates the labels while the device paths stay as given.
        w->OpenLang("polish");
        EXPECT_EQ(MenuTexts(w->Menus().CDMenu()),
                  QStringList({"Napęd DVD (/dev/sr0)", "Napęd DVD (/dev/sr1)", "-", "Obraz płyty CD (.cue, .toc)..."}));
    }
    // A second window with no drives, created after the first is destroyed, shows a disabled
    // placeholder in place of the device items.
    TTestWindow w(dir, {.Drives = {}});
    w->Start();
    w->OpenLang("english");
    EXPECT_EQ(MenuTexts(w->Menus().CDMenu()),
              QStringList({"No CD drive found (disabled)", "-", "CD image (.cue, .toc)..."}));
    EXPECT_EQ(MenuTexts(w->Menus().DVDMenu()),
              QStringList({"No DVD Device found (disabled)", "-", "Select DVD ISO File", "Select DVD Folder"}));
}

TEST_F(MainWindowTest, AudioCdMenuReplacesTheListWithTracks)
{
    // Track lengths are in CD sectors, 75 per second, so the two tracks last two and three
    // seconds.
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {75 * 2, 75 * 3});
    TTestWindow w(dir, {.Drives = {cue}});
    w->Start({Q(Clip("a.mp4"))});
    // The image stands in as the only drive, so the CD menu's first item reads it; the earlier
    // a.mp4 row is replaced, not kept, leaving exactly the two tracks.
    QAction* item = w->Menus().CDMenu()->actions().value(0);
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_EQ(w->List().Count(), 2);
    EXPECT_EQ(w->List().GetOneFile(0).FileName, "track 1");
    EXPECT_EQ(w->List().GetOneFile(1).ConvertTo, "Audio-MP3 Audio");
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 2);
}

TEST_F(MainWindowTest, CdImagesOpenFromTheCdMenuAndAsFiles)
{
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {75 * 2, 75 * 3, 75});
    TTestWindow w(dir, {.Drives = {}});
    w->Start({Q(Clip("a.mp4"))});
    w->OpenLang("english");
    QAction* item = FindAction(w->Menus().CDMenu(), "CD image (.cue, .toc)...");
    ASSERT_NE(item, nullptr);
    // No answer is queued for this trigger, so the dialog gives nothing back.
    item->trigger();  // cancelled: nothing changes
    EXPECT_EQ(w->List().Count(), 1);
    w.Dialogs->OpenFileAnswers.push_back(Q(cue));
    item->trigger();
    // Three tracks replace the single clip, hence three rows rather than four.
    ASSERT_EQ(w->List().Count(), 3);
    EXPECT_EQ(w->List().GetOneFile(2).FileName, "track 3");
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 3);

    // Through Add File(s): the list is replaced by the disc's tracks, the rows follow.
    w->AddFiles({Q(Clip("b.mp4"))});
    // Appending a normal file gives four rows, which the next add through the file dialog turns
    // back into the disc's three.
    ASSERT_EQ(w->List().Count(), 4);
    w.Dialogs->OpenFilesAnswers.push_back({Q(cue)});
    QTest::mouseClick(w->Button("BtnAddFile"), Qt::LeftButton);
    ASSERT_EQ(w->List().Count(), 3);
    EXPECT_EQ(w->List().GetOneFile(0).IsAudioCD, 1);
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 3);
    EXPECT_EQ(w->ListPanel()
                  .Model()
                  ->data(w->ListPanel().Model()->index(0, TJobListModel::colSource), Qt::DisplayRole)
                  .toString(),
              "track 1");
    EXPECT_TRUE(w.Dialogs->Messages.isEmpty()) << w.Dialogs->Messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, SettingsSurviveACloseAndANewStart)
{
    {
        TTestWindow w(dir);
        w->Start();
        w->OpenLang("polish");
        // Each change here is saved when the window closes, into settings.ini in the test folder,
        // and read back by the next window below.
        w->findChild<QAction*>("MSaveAsk")->trigger();
        w->findChild<QPushButton*>("BtnMute")->click();
        QAction* audio = FindAction(w->Menus().DefaultConversionMenu(), "Audio");
        ASSERT_NE(audio, nullptr);
        FindAction(audio->menu(), "MP3 Audio")->trigger();
        EXPECT_EQ(w->List().Default.ConvertTo, "Audio-MP3 Audio");
        w->close();
    }
    // Reads the stored file directly to show the language is written under the key "lang".
    TSettingsStore store(Q(dir.file("settings.ini")));
    EXPECT_EQ(store.ReadString("lang"), "polish");
    TTestWindow w(dir);
    w->Start();
    EXPECT_EQ(w->CurrentLanguage(), "polish");
    EXPECT_EQ(w->Button("BtnAddFile")->text(), "Dodaj plik(i)");
    EXPECT_TRUE(w->findChild<QAction*>("MSaveAsk")->isChecked());
    EXPECT_TRUE(w->findChild<QPushButton*>("BtnMute")->isChecked());
    EXPECT_EQ(w->List().Default.ConvertTo, "Audio-MP3 Audio");
    QAction* audio = FindAction(w->Menus().DefaultConversionMenu(), "Audio");
    EXPECT_TRUE(FindAction(audio->menu(), "MP3 Audio")->isChecked());
    // Save-ask is on: a new job asks where to save.
    w.Dialogs->SaveAnswers.push_back(Q(dir.file("chosen.mkv")));
    w->AddFiles({Q(Clip("a.mp4"))});
    ASSERT_EQ(w.Dialogs->SaveSuggestions.size(), 1);
    EXPECT_EQ(w->List().GetOneFile(0).Opcje.OutputFile, dir.file("chosen.mkv"));
}

TEST_F(MainWindowTest, DamagedSettingsFallBackToDefaults)
{
    QFile f(Q(dir.file("settings.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Unknown conversion names, a flag that is not a number, then a language and a save-ask flag
    // after it; the order of the keys matters to the expectations below.
    f.write("[General]\nzDefaultConv1=Nothing\nzDefaultConv2=Nothing\nCWaterMark=yes please\nlang=polish\n"
            "MSaveAsk=1\n");
    f.close();
    TTestWindow w(dir);
    w->Start();
    // An unknown default conversion falls back to Matroska video.
    EXPECT_EQ(w->List().Default.ConvertTo, "Video-Matroska Video");
    // The damaged flag ends the reading: the language and the save-ask flag stay at their defaults.
    EXPECT_NE(w->CurrentLanguage(), "polish");
    EXPECT_FALSE(w->findChild<QAction*>("MSaveAsk")->isChecked());
}

TEST_F(MainWindowTest, PreviewPlayPauseSeekAndVolume)
{
    TTestWindow w(dir);
    w->Start({Q(Clip("a.mp4"))});
    ShowWindow(*w);
    TFakePlayer& player = *w.Player;
    // Mute is set before playing, so the fake player is opened at volume zero.
    w->findChild<QPushButton*>("BtnMute")->setChecked(true);
    w->BtnPlayClick();
    EXPECT_EQ(player.Opens, 1);
    EXPECT_FALSE(player.Stopped());
    EXPECT_EQ(player.Volume(), 0);  // muted: starts silent
    EXPECT_TRUE(w->Button("BtnPause")->isVisibleTo(w.Window.get()));
    EXPECT_FALSE(w->Button("BtnPlay")->isVisibleTo(w.Window.get()));
    // The duration shown is the fake player's minute.
    EXPECT_EQ(w->findChild<QLabel*>("LabelPos")->text(), "00:00:00/00:01:00");
    w->BtnMuteClick(false);
    // Unmuting restores the level as level times 2000, here level 4 giving 8000.
    EXPECT_EQ(player.Volume(), 4 * 2000);

    QTest::mouseClick(w->Button("BtnPause"), Qt::LeftButton);
    EXPECT_TRUE(player.Paused());
    EXPECT_TRUE(w->Button("BtnPlay")->isVisibleTo(w.Window.get()));
    QTest::mouseClick(w->Button("BtnPlay"), Qt::LeftButton);
    EXPECT_FALSE(player.Paused());
    // Play after pause resumes the same opened media instead of opening it again.
    EXPECT_EQ(player.Opens, 1);  // resumed, not opened again

    auto* slider = w->findChild<QSlider*>("SliderPos");
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
    // A click halfway along the slider seeks to about 30 s of the 60 s clip; the tolerance is one
    // slider pixel's worth of milliseconds plus one.
    EXPECT_NEAR(double(player.PositionMs()), 30000.0, 60000.0 / slider->width() + 1);
    player.Position = 45000;
    // The timer tick reads the player's position: 45 000 of 60 000 ms puts the label at 00:00:45
    // and the slider at three quarters of its maximum.
    w->TimerPositionTimer();
    EXPECT_EQ(w->findChild<QLabel*>("LabelPos")->text(), "00:00:45/00:01:00");
    EXPECT_EQ(slider->value(), slider->maximum() * 3 / 4);

    // Dragging over the volume bar from left to right steps the level from 1 to 5.
    auto* bar = w->findChild<TVolumeBar*>("ImgVolume");
    ASSERT_NE(bar, nullptr);
    std::vector<int> volumes;
    for (int step = 0; step < 5; ++step) {
        // Presses the first pixel of each fifth of the bar; on a 60-pixel bar x is 1, 13, 25, 37,
        // 49, giving steps 0 to 4 and levels 1 to 5.
        int x = bar->width() * step / 5 + 1;
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, 5));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, 5));
        volumes.push_back(player.Volume());
        EXPECT_EQ(w->Preview().VolumeLevel(), step + 1);
    }
    // Each level gives a volume of 2000 times the level.
    EXPECT_EQ(volumes, (std::vector<int>{2000, 4000, 6000, 8000, 10000}));
}

TEST(VolumeBar, StepUnderThePointer)
{
    struct Case {
        int x, width, step;
    };
    // The cases mark twelve-pixel steps on a 60-pixel bar: 11 is step 0 and 12 step 1; x at or
    // past the width stays on step 4, a negative x gives step 0, and a zero width gives step 0.
    for (Case c : {Case{0, 60, 0}, Case{11, 60, 0}, Case{12, 60, 1}, Case{35, 60, 2}, Case{59, 60, 4}, Case{60, 60, 4},
                   Case{-5, 60, 0}, Case{10, 0, 0}})
        EXPECT_EQ(TVolumeBar::StepAt(c.x, c.width), c.step) << c.x << "/" << c.width;
}

TEST(Snapshot, ExtensionRulesPickTheFormat)
{
    TempDir dir;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Reads the first three bytes of a file; a file that cannot be opened yields an empty array
    // and fails the comparisons.
    auto head = [](const QString& file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.read(3);
    };
    // A name without an extension gets .jpg appended, and the file begins with the JPEG start
    // bytes.
    QString jpg = TPreviewController::SaveSnapshot(picture, Q(dir.file("shot")));
    EXPECT_EQ(jpg, Q(dir.file("shot.jpg")));
    EXPECT_EQ(head(jpg), QByteArray("\xFF\xD8\xFF", 3));
    // A recognised extension is kept with its case and picks the format, here a bitmap starting
    // with "BM".
    QString bmp = TPreviewController::SaveSnapshot(picture, Q(dir.file("shot.BMP")));
    EXPECT_EQ(bmp, Q(dir.file("shot.BMP")));
    EXPECT_EQ(head(bmp).left(2), "BM");
    QString kept = TPreviewController::SaveSnapshot(picture, Q(dir.file("pic.JPG")));
    EXPECT_EQ(kept, Q(dir.file("pic.JPG")));
    // A null picture is not saved: an empty name comes back and no .jpg file appears.
    EXPECT_TRUE(TPreviewController::SaveSnapshot(QImage(), Q(dir.file("none"))).isEmpty());
    EXPECT_FALSE(fs::exists(dir.file("none.jpg")));
}

TEST_F(MainWindowTest, PreviewPlaysPausesSeeksAndTakesSnapshots)
{
    testsupport::ClipShape shape;
    shape.seconds = 6;
    testsupport::MakeClip(dir.file("play.mp4"), shape);
    // Uses the real player on a six-second clip, so the timings below are checked with wide
    // tolerances and long waits.
    TTestWindow w(dir, {.FakePlayer = false});
    w->Start({Q(dir.file("play.mp4"))});
    ShowWindow(*w);
    IPreviewPlayer& player = w->Preview().Player();
    QTest::mouseClick(w->Button("BtnPlay"), Qt::LeftButton);
    ASSERT_FALSE(player.Stopped());
    EXPECT_NEAR(double(player.DurationMs()), 6000.0, 200.0);
    EXPECT_EQ(w->findChild<QLabel*>("LabelPos")->text(), "00:00:00/00:00:06");
    EXPECT_TRUE(w->Button("BtnSnapShot")->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return player.PositionMs() > 1000; }, 60000));
    QTest::mouseClick(w->Button("BtnPause"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return player.Paused(); }, 10000));
    int64_t paused = player.PositionMs();
    // A predicate that never holds turns WaitUntil into a 500 ms wait, across which a paused
    // position may move less than 100 ms.
    WaitUntil([] { return false; }, 500);
    EXPECT_LT(std::abs(player.PositionMs() - paused), 100);

    auto* slider = w->findChild<QSlider*>("SliderPos");
    // Three quarters of the slider is 4.5 s of the six, accepted within 600 ms.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    ASSERT_TRUE(WaitUntil([&] { return std::abs(player.PositionMs() - 4500) < 600; }, 20000)) << player.PositionMs();

    w.Dialogs->SaveAnswers.push_back(Q(dir.file("shot")));
    // The save answer is queued first, then the test waits until the player has a frame, so the
    // snapshot click has a picture to save.
    ASSERT_TRUE(WaitUntil([&] { return !player.Snapshot().isNull(); }, 20000));
    QTest::mouseClick(w->Button("BtnSnapShot"), Qt::LeftButton);
    // The answer had no extension, so the snapshot lands in shot.jpg; its size is compared against
    // 320x240, the frame size the test expects of the clip.
    QImage shot(Q(dir.file("shot.jpg")));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(320, 240));

    // No row selected: the preview is stopped.
    w->ListPanel().View()->clearSelection();
    EXPECT_TRUE(player.Stopped());
    EXPECT_FALSE(w->Button("BtnPlay")->isEnabled());
}

TEST_F(MainWindowTest, ALargeDropKeepsTheWindowAnswering)
{
    TTestWindow w(dir);
    w->Start();
    fs::create_directories(dir.path() / "many");
    QStringList names;
    for (int i = 0; i < 200; ++i) {
        fs::path name = dir.path() / "many" / ("clip" + std::to_string(i) + ".mp4");
        // Two hundred hard links to one clip give distinct names without copying the data.
        fs::create_hard_link(clips->file("a.mp4"), name);
        names << Q(name.string());
    }
    // The longest time the window did not answer its timers while the files were added.
    int ticks = 0;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer timer;
    timer.setInterval(5);
    // Each tick records the time since the previous one, so longestGap is the longest stretch
    // without a tick.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    timer.start();
    sinceTick.start();
    w->AddDropped(names);
    // The time from the last tick to the end of adding is counted too, so a stall at the end is
    // not missed.
    longestGap = std::max(longestGap, sinceTick.elapsed());
    EXPECT_EQ(w->List().Count(), 200);
    EXPECT_EQ(w->ListPanel().Model()->rowCount(), 200);
    // Timers ran while the files were added, in the order dropped: the window never stood still for
    // long (a busy machine may slow it, not stop it).
    EXPECT_GT(ticks, 0);
    EXPECT_LT(longestGap, 1000);
    EXPECT_EQ(w->List().GetOneFile(0).FileName, (dir.path() / "many" / "clip0.mp4").string());
    // The first and last names show the dropped order is kept across all 200 files.
    EXPECT_EQ(w->List().GetOneFile(199).FileName, (dir.path() / "many" / "clip199.mp4").string());
}
