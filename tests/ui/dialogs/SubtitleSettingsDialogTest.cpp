// SPDX-License-Identifier: GPL-3.0-or-later
// The subtitle settings window: changes show in a burnt frame and survive a restart.
#include "ui/dialogs/SubtitleSettingsDialog.h"

#include "settings/SettingsStore.h"

#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <fstream>

namespace {

// Adds nothing to DialogJobs; the tests use its renderer, list, driver and settings.
class SubtitleSettings : public DialogJobs {};

// Pixels of a region near the given colour (each component within 60).
int CountNear(const testsupport::RgbFrame& f, int y0, int r, int g, int b)
{
    // Scans from row y0 to the bottom, across every column, of packed 3-byte RGB rows. Pixel (x 5,
    // y 2) in a 320-wide frame starts at byte (2 * 320 + 5) * 3 = 1935.
    int n = 0;
    for (int y = y0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const unsigned char* p =
                reinterpret_cast<const unsigned char*>(f.rgb.data()) + (size_t(y) * f.width + x) * 3;
            if (std::abs(p[0] - r) < 60 && std::abs(p[1] - g) < 60 && std::abs(p[2] - b) < 60)
                ++n;
        }
    return n;
}

TEST_F(SubtitleSettings, ChangesShowInTheBurntFrameAndSurviveARestart)
{
    // The dialog writes to the renderer's settings directly, so changes show there without OK.
    TFrmSubEdit dialog(renderer);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.EFontSize->value(), 20);
    EXPECT_TRUE(dialog.FontTypes[0]->isChecked());
    SaveShot(&dialog, "subtitle-settings");

    // The stub replaces the colour window: it answers red and reports acceptance.
    dialog.AskColor = [](QColor& c) {
        c = QColor(255, 0, 0);
        return true;
    };
    Click(dialog.BSubFontColorChange);
    Click(dialog.FontTypes[3]);  // "translucent XP" draws as "Opaque"
    // The clicked option 3 is not the one left checked; option 2 is checked in its place.
    EXPECT_TRUE(dialog.FontTypes[2]->isChecked());
    Click(dialog.CIQText);
    dialog.NapisyCzas->setFocus();
    // Two Up presses give 6, which the renderer keeps as DisplayLength in milliseconds: 6000.
    QTest::keyClick(dialog.NapisyCzas, Qt::Key_Up);
    QTest::keyClick(dialog.NapisyCzas, Qt::Key_Up);
    dialog.FontVol->setFocus();
    QTest::keyClick(dialog.FontVol, Qt::Key_Up);
    dialog.IQTime->setFocus();
    QTest::keyClick(dialog.IQTime, Qt::Key_Right);
    EXPECT_EQ(renderer.Settings.FontColor(), QColor(255, 0, 0));
    EXPECT_EQ(renderer.Settings.FontType(), ftOpaque);
    EXPECT_FALSE(renderer.Settings.IQNapisow());
    EXPECT_EQ(renderer.Settings.NapisyCzas(), 6);
    EXPECT_EQ(renderer.DisplayLength, 6000);
    EXPECT_EQ(renderer.Settings.FontVol(), 9);
    EXPECT_EQ(renderer.Settings.IQTime(), 4500);

    // A grey picture with a cue: red text without a black outline.
    testsupport::ClipShape grey;
    grey.seconds = 3;
    grey.audio = false;
    std::string clip = dir.file("grey.mp4");
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "color=c=gray:size=320x240:rate=25:duration=3", "-c:v", "mpeg4", clip}));
    {
        // The cue file shares the clip's base name, and the check after Add shows the job picked
        // it up.
        std::ofstream srt(dir.file("grey.srt"));
        srt << "1\n00:00:00,000 --> 00:00:03,000\nHELLO WORLD\n\n";
    }
    Add(clip);
    ASSERT_EQ(list.GetOneFile(0).SubtitleOn, 1);
    RunBatch();
    // A frame at 1.0 s, inside the cue's 0 to 3 s span.
    testsupport::RgbFrame f = testsupport::ReadFrame(list.GetOneFile(0).Opcje.OutputFile, 1.0);
    ASSERT_FALSE(f.rgb.empty());
    // Only the lower half is counted: over 50 red pixels, and under 5 black ones.
    EXPECT_GT(CountNear(f, f.height / 2, 255, 0, 0), 50);  // the text in red
    EXPECT_LT(CountNear(f, f.height / 2, 0, 0, 0), 5);     // no outline

    // Written when the program closes, read when it starts again.
    settings.Subtitles = renderer.Settings;
    {
        TSettingsStore store(QString::fromStdString(dir.file("settings.ini")));
        // Sync and the end of the scope finish writing before a second store reads the same file.
        SaveReg(store, settings);
        store.Sync();
    }
    TSettingsStore store(QString::fromStdString(dir.file("settings.ini")));
    TAppSettings again;
    // LoadSettings needs the convert menus built from the catalogue.
    TConvertMenus menus = BuildConvertMenus(catalogue);
    LoadSettings(store, again, menus);
    TSubtitleRenderer restarted;
    restarted.Settings = again.Subtitles;
    // The reopened dialog shows the reloaded settings in its controls.
    TFrmSubEdit reopened(restarted);
    EXPECT_TRUE(reopened.FontTypes[2]->isChecked());
    EXPECT_FALSE(reopened.CIQText->isChecked());
    EXPECT_EQ(reopened.NapisyCzas->value(), 6);
    EXPECT_EQ(reopened.FontVol->value(), 9);
    EXPECT_EQ(reopened.IQTime->value(), 4500);
    EXPECT_EQ(restarted.Settings.FontColor(), QColor(255, 0, 0));
}

TEST_F(SubtitleSettings, FontDialogSetsNameSizeAndStyle)
{
    TFrmSubEdit dialog(renderer);
    // The stub stands in for the font window, answering DejaVu Sans, 31, italic, as if accepted.
    dialog.AskFont = [](QFont& f) {
        f = QFont("DejaVu Sans", 31);
        f.setItalic(true);
        return true;
    };
    Click(dialog.BSubFontChange);
    EXPECT_EQ(renderer.Settings.FontName(), "DejaVu Sans");
    EXPECT_EQ(renderer.Settings.FontSize(), 31);
    EXPECT_EQ(renderer.Settings.FontStyle(), fsItalic);
    EXPECT_EQ(dialog.EFontSize->value(), 31);
    EXPECT_EQ(dialog.EFontName->currentText(), "DejaVu Sans");
    // The size box keeps to its range.
    dialog.EFontSize->setFocus();
    // Eight PageUp presses from 31 would go past the top, and the size stops at 99.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(dialog.EFontSize, Qt::Key_PageUp);
    EXPECT_EQ(renderer.Settings.FontSize(), 99);
    // A cancelled font window leaves the size at 99.
    dialog.AskFont = [](QFont&) { return false; };  // cancelled
    Click(dialog.BSubFontChange);
    EXPECT_EQ(renderer.Settings.FontSize(), 99);
}

}  // namespace
