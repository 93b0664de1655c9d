// SPDX-License-Identifier: GPL-3.0-or-later
// Language files: where they are found, the message table and the action list they replace, and
// TranslateForm, which walks any window's widgets and menu actions by objectName.
#pragma once

#include "texts/Messages.h"
#include "texts/LangFile.h"

#include <QString>
#include <QStringList>

class QWidget;

// A dynamic property that marks a QObject as a file dialog's name in the language files
// (section prefix + "_Open_Dialog"): its value is the dialog's title.
inline constexpr const char* kDialogTitleProperty = "dialogTitle";
// A dynamic property that marks a QGroupBox as a radio group: its QRadioButton children are the items.
inline constexpr const char* kRadioGroupProperty = "radioGroup";

// The folders searched for "*.ini" language files, in order: "Lang" beside the program, then the
// installed share folder. extra (when not empty) comes first.
QStringList LanguageFolders(const QString& extra = {});
// The language names (file names without ".ini") found in the folders, sorted, each once.
QStringList AvailableLanguages(const QStringList& folders);
// The file of a language, or empty when no folder has it.
QString LanguageFile(const QStringList& folders, const QString& name);

// The messages from [Messages]: a missing key gives "-", except for the windows' own texts, which keep
// their built-in ones; "|" becomes a line break.
void LoadMessages(const TLangFile& file, TMessages& messages);
// The four entries of the action list from [Other] "CActionType1" to "CActionType4", each with its
// built-in text when missing.
QStringList ActionEntries(const TLangFile& file);
QStringList BuiltInActionEntries();

// Translates the widgets (labels, buttons, check boxes, group boxes and radio groups, tab pages,
// sliders), menu actions and dialog names under root from the sections prefix + "_Label", "_Button" ...
// A window's own title comes from prefix + "_Form" under the window's name.
// Values that are missing or empty leave the text as it is.
void TranslateForm(const QString& prefix, QWidget* root, const TLangFile& file);
