// SPDX-License-Identifier: GPL-3.0-or-later
// The settings the program keeps between runs: the default conversion, the watermark, the menu options,
// the mute state, the interface language and the subtitle style. Read once at start-up (LoadSettings)
// and written once at the close of the main window (SaveReg), through the per-user settings store.
#pragma once

#include "jobs/OutputChoice.h"
#include "subtitles/SubtitleSettings.h"

#include <string>

class TSettingsStore;

// Default watermark text: the product's web address without its scheme.
inline constexpr const char* kDefaultWatermarkText = "www.movelta.com";

// "When done": what the desktop program does when a batch ends.
enum class TWhenDone { Nothing = 0, Notify = 1, Quit = 2 };

struct TAppSettings {
    TDefaultConversion Default;
    bool WatermarkOn = true;                            // "CWaterMark"
    std::string WatermarkText = kDefaultWatermarkText;  // "EWaterMark"
    int WatermarkOpacity = 30;                          // "TWaterMark", percent 1..100
    bool SaveAsk = false;                               // "MSaveAsk"
    bool Mute = false;                                  // "BtnMute"
    std::string Language;                               // "lang"
    bool AlwaysGoOn = false;    // "AlwaysGoOn": after a failed job the batch goes on without asking
    int ConversionsAtOnce = 1;  // "ConversionsAtOnce": jobs converting at once, 1 up to the cores; 0: Auto
    TWhenDone WhenDone = TWhenDone::Nothing;  // "WhenDone": what happens when a batch ends
    TSubtitleSettings Subtitles;
};

// The interface language a system locale name ("pl_PL", "pt_BR", "de_DE" ...) selects on the first start:
// "polish", "portuguese", else "english".
std::string DefaultLanguageFor(const std::string& localeName);
// The same for the system's default locale.
std::string DefaultLanguage();

// Reads the store into settings and checks the default conversion's items in menus.DefaultConversion.
// Values missing from the store keep their defaults; a flag, integer or real value that is missing ends
// the reading, so it and every value after it in the read order keep their defaults.
void LoadSettings(const TSettingsStore& store, TAppSettings& settings, TConvertMenus& menus);
// Writes every value.
void SaveReg(TSettingsStore& store, const TAppSettings& settings);
