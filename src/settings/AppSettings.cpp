// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/AppSettings.h"

#include "settings/SettingsStore.h"

#include <QLocale>
#include <QtGlobal>

#include <cctype>

// Takes at most the first two characters of the name, upper-cased, and compares them. "pt_BR"
// gives "PT" and so "portuguese", and "pl" alone gives "polish". An empty or one-letter name never
// matches and gives "english".
std::string DefaultLanguageFor(const std::string& localeName)
{
    std::string two;
    for (size_t i = 0; i < localeName.size() && two.size() < 2; ++i)
        two += static_cast<char>(std::toupper(static_cast<unsigned char>(localeName[i])));
    if (two == "PL")
        return "polish";
    if (two == "PT")
        return "portuguese";
    return "english";
}

std::string DefaultLanguage()
{
    return DefaultLanguageFor(QLocale::system().name().toStdString());
}

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Checks the category item (and its first profile item, or the named one); false when an item is missing.
bool CheckDefault(TMenuItem& menu, TDefaultConversion& d, const std::string& category, const std::string& profile)
{
    for (size_t i = 0; i < menu.Items.size(); ++i) {
        if (menu.Items[i].Caption != category)
            continue;
        TMenuItem& cat = menu.Items[i];
        // When a profile is named, only the first category with that caption is searched. If it
        // lacks the profile, the function returns false without looking at later items and leaves
        // menu and d untouched.
        if (!profile.empty()) {
            for (size_t j = 0; j < cat.Items.size(); ++j) {
                if (cat.Items[j].Caption == profile) {
                    menu.CheckOnly(i);
                    cat.CheckOnly(j);
                    d.Category = category;
                    d.Profile = profile;
                    // For example, "Video" and "Matroska Video" give "Video-Matroska Video".
                    d.ConvertTo = category + "-" + profile;
                    return true;
                }
            }
            return false;
        }
        // When no profile is named, only the category is checked, and d.Profile keeps whatever it
        // held before.
        menu.CheckOnly(i);
        d.Category = category;
        d.ConvertTo = category;
        return true;
    }
    return false;
}

// Fallback that checks the first category and, if it has items, its first profile. An empty menu
// leaves menu and d as they were, and a first category without items leaves d.Profile as it was.
void CheckFirst(TMenuItem& menu, TDefaultConversion& d)
{
    if (menu.Items.empty())
        return;
    menu.CheckOnly(0);
    d.Category = d.ConvertTo = menu.Items[0].Caption;
    if (!menu.Items[0].Items.empty()) {
        menu.Items[0].CheckOnly(0);
        d.Profile = menu.Items[0].Items[0].Caption;
        d.ConvertTo = d.Category + "-" + d.Profile;
    }
}

}  // namespace

void LoadSettings(const TSettingsStore& store, TAppSettings& s, TConvertMenus& menus)
{
    // The watermark text and opacity come first, on their own.
    if (store.ValueExists("EWaterMark")) {
        s.WatermarkText = store.ReadString("EWaterMark").toStdString();
        try {
            s.WatermarkOpacity = store.ReadInteger("TWaterMark");
        } catch (const ESettingsValueMissing& e) {
            qDebug("settings: %s; the watermark opacity stays %d", e.what(), s.WatermarkOpacity);
        }
    }
    // "Always go on" after a failed job: a value of its own, outside the read order below.
    if (store.ValueExists("AlwaysGoOn")) {
        try {
            s.AlwaysGoOn = store.ReadBool("AlwaysGoOn");
        } catch (const ESettingsValueMissing& e) {
            qDebug("settings: %s; \"Always go on\" stays off", e.what());
        }
    }
    // How many jobs at once and what happens at the end of a batch: values of their own too.
    try {
        // One try covers both reads, so a bad ConversionsAtOnce also skips WhenDone. The values
        // are forced into range: -3 becomes 0, and a stored 7 for WhenDone becomes 2 (Quit).
        if (store.ValueExists("ConversionsAtOnce"))
            s.ConversionsAtOnce = std::max(0, store.ReadInteger("ConversionsAtOnce"));
        if (store.ValueExists("WhenDone"))
            s.WhenDone = TWhenDone(std::clamp(store.ReadInteger("WhenDone"), 0, 2));
    } catch (const ESettingsValueMissing& e) {
        qDebug("settings: %s", e.what());
    }
    // Set before the store is checked, so an empty store, or one without "lang", keeps the system
    // locale's language.
    s.Language = DefaultLanguage();
    s.Default = TDefaultConversion{};
    // A built-in default is chosen first so that it stands when the store is empty and the
    // function returns below.
    if (!CheckDefault(menus.DefaultConversion, s.Default, "Video", "Matroska Video"))
        CheckFirst(menus.DefaultConversion, s.Default);
    if (!store.KeyExists())
        return;

    // Missing values read as empty strings, and when the pair names no item, CheckFirst replaces
    // the earlier pick. "zDefaultConv" is not read, because CheckDefault rebuilds ConvertTo from
    // the two parts.
    std::string category = store.ReadString("zDefaultConv1").toStdString();
    std::string profile = store.ReadString("zDefaultConv2").toStdString();
    if (!CheckDefault(menus.DefaultConversion, s.Default, category, profile))
        CheckFirst(menus.DefaultConversion, s.Default);

    TSubtitleSettings& sub = s.Subtitles;
    // All reads below share one try. "lang" is guarded by ValueExists and ReadString never throws,
    // so neither of them ends the chain.
    try {
        s.WatermarkOn = store.ReadBool("CWaterMark");
        if (store.ValueExists("lang"))
            s.Language = store.ReadString("lang").toStdString();
        s.SaveAsk = store.ReadBool("MSaveAsk");
        s.Mute = store.ReadBool("BtnMute");
        sub.SetFWidth(store.ReadFloat("FWidth"));
        sub.SetIQTime(store.ReadInteger("IQTime"));
        sub.SetIQDziel(store.ReadBool("IQDziel"));
        sub.SetIQZmniejsz(store.ReadBool("IQZmniejsz"));
        sub.SetFontName(store.ReadString("EFontName"));
        sub.SetEFontSize(store.ReadFloat("EFontSize"));
        // The colour is stored as a signed integer (see SaveReg) and cast back, so a value with
        // the top bit set comes back bit for bit.
        uint32_t color = static_cast<uint32_t>(store.ReadInteger("FontColor"));
        // Colour, style and charset are all read before any is applied, so a missing FontStyle or
        // FontCharset also leaves the colour unchanged.
        uint8_t style = store.ReadBinaryByte("FontStyle");
        int charset = store.ReadInteger("FontCharset");
        sub.SetFontColorRef(color);
        sub.SetFontStyle(style);
        sub.SetFontCharset(charset);
        sub.SetEObwodka(store.ReadFloat("EObwodka"));
        sub.SetIQNapisow(store.ReadBool("IQNapisow"));
        sub.SetFontAutoHeight(store.ReadBool("FontAutoHeight"));
        sub.SetFontVol(store.ReadFloat("FontVol"));
        sub.SetNapisyCzas(store.ReadFloat("NapisyCzas"));
        sub.SetNapisBottom(store.ReadFloat("NapisBottom"));
        sub.SetFontType(store.ReadInteger("FontType"));
    } catch (const ESettingsValueMissing& e) {
        // The first missing value ends the reading; the rest keep their defaults.
        qDebug("settings: %s; the later settings keep their defaults", e.what());
    }
}

// Writes every setting in one pass and then syncs the file. It also writes "zDefaultConv", the
// joined category-profile text, which LoadSettings does not read back.
void SaveReg(TSettingsStore& store, const TAppSettings& s)
{
    const TSubtitleSettings& sub = s.Subtitles;
    store.WriteString("zDefaultConv", Q(s.Default.ConvertTo));
    store.WriteString("zDefaultConv1", Q(s.Default.Category));
    store.WriteString("zDefaultConv2", Q(s.Default.Profile));
    store.WriteBool("CWaterMark", s.WatermarkOn);
    store.WriteString("EWaterMark", Q(s.WatermarkText));
    store.WriteInteger("TWaterMark", s.WatermarkOpacity);
    store.WriteBool("MSaveAsk", s.SaveAsk);
    store.WriteBool("BtnMute", s.Mute);
    store.WriteString("lang", Q(s.Language));
    store.WriteFloat("FWidth", sub.FWidth());
    store.WriteInteger("FontCharset", sub.FontCharset());
    store.WriteInteger("FontColor", static_cast<int32_t>(sub.FontColorRef()));
    store.WriteString("EFontName", sub.FontName());
    store.WriteFloat("EFontSize", sub.EFontSize());
    store.WriteBinaryByte("FontStyle", sub.FontStyle());
    store.WriteFloat("EObwodka", sub.EObwodka());
    store.WriteBool("IQNapisow", sub.IQNapisow());
    store.WriteBool("FontAutoHeight", sub.FontAutoHeight());
    store.WriteFloat("FontVol", sub.FontVol());
    store.WriteFloat("NapisyCzas", sub.NapisyCzas());
    store.WriteFloat("NapisBottom", sub.NapisBottom());
    store.WriteInteger("FontType", static_cast<int32_t>(sub.FontType()));
    store.WriteInteger("IQTime", sub.IQTime());
    store.WriteBool("IQDziel", sub.IQDziel());
    store.WriteBool("IQZmniejsz", sub.IQZmniejsz());
    store.WriteBool("AlwaysGoOn", s.AlwaysGoOn);
    store.WriteInteger("ConversionsAtOnce", s.ConversionsAtOnce);
    store.WriteInteger("WhenDone", static_cast<int32_t>(s.WhenDone));
    store.Sync();
}
