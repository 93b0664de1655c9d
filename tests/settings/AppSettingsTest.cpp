// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store and the settings read and written through it.
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"
#include "profiles/AVProfile.h"
#include "profiles/ProfileCatalogue.h"

#include "TestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

class Settings : public ::testing::Test {
protected:
    // Every test gets a fresh temporary directory, the loaded catalogue and convert menus built
    // from it. LoadSettings receives the menus and marks the checked default conversion in them.
    Settings()
    {
        LoadProfileCatalogue(catalogue);
        menus = BuildConvertMenus(catalogue);
    }
    // The same file name is used by Put and Load, so raw values written by Put are the ones Load
    // reads.
    QString File() const { return QString::fromStdString(dir.file("Movelta PRO.ini")); }
    // Writes raw values as another run of the program would have left them.
    void Put(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        // Writes through QSettings directly, under the group prefix, so tests can store values of
        // any type, including the wrong one for a key.
        QSettings raw(File(), QSettings::IniFormat);
        for (const auto& [name, value] : values)
            raw.setValue(QString("Movelta PRO/") + name, value);
    }
    TAppSettings Load()
    {
        // Each Load opens a new store and starts from a default TAppSettings, so every value comes
        // either from the file or from the defaults.
        TSettingsStore store(File());
        TAppSettings s;
        LoadSettings(store, s, menus);
        return s;
    }
    testsupport::TempDir dir;
    TAVProfileList catalogue;
    TConvertMenus menus;
};

TEST_F(Settings, MissingStoreGivesTheDefaults)
{
    // No file exists yet in the fresh directory, so every value checked here is a default.
    TAppSettings s = Load();
    EXPECT_EQ(s.Default.ConvertTo, "Video-Matroska Video");
    EXPECT_TRUE(s.WatermarkOn);
    EXPECT_EQ(s.WatermarkOpacity, 30);
    EXPECT_FALSE(s.SaveAsk);
    EXPECT_EQ(s.Subtitles.IQTime(), 4000);
    // Loading also ticks the menu entry of the default category.
    EXPECT_TRUE(menus.DefaultConversion.Find("Video")->Checked);
}

TEST_F(Settings, SavedValuesComeBack)
{
    TAppSettings s;
    s.Default = {"Audio", "MP3 Audio", "Audio-MP3 Audio"};
    s.WatermarkOn = false;
    s.WatermarkText = "Ours";
    s.WatermarkOpacity = 75;
    s.SaveAsk = true;
    s.Mute = true;
    s.Language = "polish";
    s.Subtitles.SetFontName("DejaVu Sans");
    s.Subtitles.SetEFontSize(33);
    s.Subtitles.SetFontStyle(fsBold | fsItalic);
    s.Subtitles.SetFontColorRef(0x00112233);
    s.Subtitles.SetNapisBottom(12.5);
    s.Subtitles.SetFontType(ftOpaque);
    s.Subtitles.SetIQDziel(false);
    {
        // The store lives only in this scope, so it is gone before Load opens the same file.
        TSettingsStore store(File());
        SaveReg(store, s);
    }
    TAppSettings r = Load();
    EXPECT_EQ(r.Default.ConvertTo, "Audio-MP3 Audio");
    EXPECT_FALSE(r.WatermarkOn);
    EXPECT_EQ(r.WatermarkText, "Ours");
    EXPECT_EQ(r.WatermarkOpacity, 75);
    EXPECT_TRUE(r.SaveAsk);
    EXPECT_TRUE(r.Mute);
    EXPECT_EQ(r.Language, "polish");
    EXPECT_EQ(r.Subtitles.FontName(), "DejaVu Sans");
    EXPECT_EQ(r.Subtitles.EFontSize(), 33);
    EXPECT_EQ(r.Subtitles.FontStyle(), fsBold | fsItalic);
    EXPECT_EQ(r.Subtitles.FontColorRef(), 0x00112233u);
    EXPECT_DOUBLE_EQ(r.Subtitles.NapisBottom(), 12.5);
    EXPECT_EQ(r.Subtitles.FontType(), ftOpaque);
    EXPECT_FALSE(r.Subtitles.IQDziel());
    EXPECT_TRUE(menus.DefaultConversion.Find("Audio")->Find("MP3 Audio")->Checked);
}

TEST_F(Settings, AMissingFlagEndsTheReading)
{
    // Everything but "CWaterMark": the language and every later value keep their defaults.
    Put({{"zDefaultConv1", "Video"},
         {"zDefaultConv2", "Matroska Video"},
         {"lang", "polish"},
         {"MSaveAsk", 1},
         {"IQTime", 5500},
         {"NapisyCzas", "7"}});
    // Every present value is ignored: for example IQTime stays 4000 although 5500 is stored, and
    // NapisyCzas stays 4 although "7" is stored.
    TAppSettings s = Load();
    EXPECT_EQ(s.Language, DefaultLanguage());
    EXPECT_FALSE(s.SaveAsk);
    EXPECT_EQ(s.Subtitles.IQTime(), 4000);
    EXPECT_EQ(s.Subtitles.NapisyCzas(), 4);
}

TEST_F(Settings, AValueOfTheWrongTypeCountsAsMissing)
{
    // "lang" is read, so it comes before MSaveAsk in the reading order. The text "yes" is not a
    // bool, and reading stops there as if the key were missing, so BtnMute=1 is never reached and
    // Mute stays false.
    Put({{"CWaterMark", 0}, {"lang", "portuguese"}, {"MSaveAsk", "yes"}, {"BtnMute", 1}});
    TAppSettings s = Load();
    EXPECT_FALSE(s.WatermarkOn);
    EXPECT_EQ(s.Language, "portuguese");
    EXPECT_FALSE(s.Mute);
}

TEST_F(Settings, UnknownCategoryFallsBackToTheFirst)
{
    Put({{"zDefaultConv1", "Betamax"}, {"zDefaultConv2", "Tape"}});
    TAppSettings s = Load();
    EXPECT_EQ(s.Default.Category, "Video");
    // Both the category and the conversion fall back to the first menu entries, and ConvertTo is
    // built as category, a hyphen, then the caption.
    EXPECT_EQ(s.Default.ConvertTo, "Video-" + menus.DefaultConversion.Items[0].Items[0].Caption);
}

TEST(SettingsStore, MissingValuesAreDetectable)
{
    testsupport::TempDir dir;
    TSettingsStore store(QString::fromStdString(dir.file("s.ini")));
    // Without a file the group does not exist. The typed reads throw ESettingsValueMissing, while
    // ReadString returns empty text instead of throwing.
    EXPECT_FALSE(store.KeyExists());
    EXPECT_THROW(store.ReadBool("CWaterMark"), ESettingsValueMissing);
    EXPECT_THROW(store.ReadInteger("TWaterMark"), ESettingsValueMissing);
    EXPECT_THROW(store.ReadFloat("FWidth"), ESettingsValueMissing);
    EXPECT_THROW(store.ReadBinaryByte("FontStyle"), ESettingsValueMissing);
    EXPECT_EQ(store.ReadString("EFontName"), "");
    store.WriteBool("CWaterMark", false);
    store.WriteFloat("FWidth", 0.1 + 0.2);
    store.WriteBinaryByte("FontStyle", 0x0b);
    // A single write is enough to make the group exist.
    EXPECT_TRUE(store.KeyExists());
    EXPECT_FALSE(store.ReadBool("CWaterMark"));
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so this checks the
    // stored precision without demanding identical bits.
    EXPECT_DOUBLE_EQ(store.ReadFloat("FWidth"), 0.1 + 0.2);
    EXPECT_EQ(store.ReadBinaryByte("FontStyle"), 0x0b);
}

TEST(DefaultLanguage, FromTheLocale)
{
    // Only the language part of the locale matters: any pt region gives portuguese, and unmatched
    // or empty locales give english.
    EXPECT_EQ(DefaultLanguageFor("pl_PL"), "polish");
    EXPECT_EQ(DefaultLanguageFor("pt_BR"), "portuguese");
    EXPECT_EQ(DefaultLanguageFor("pt_PT"), "portuguese");
    EXPECT_EQ(DefaultLanguageFor("de_DE"), "english");
    EXPECT_EQ(DefaultLanguageFor(""), "english");
}

}  // namespace
