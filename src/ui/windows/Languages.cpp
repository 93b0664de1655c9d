// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/Languages.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <optional>

#ifndef MOVELTA_SHARE_LANG
// Used only when the build does not set it: the last folder LanguageFolders adds, after the two
// folders found from the program's own directory.
#define MOVELTA_SHARE_LANG "/usr/share/movelta/Lang"
#endif

// Order matters: LanguageFile takes the first folder holding a name, so a file in extra or beside
// the program hides one of the same name in the share folder. Folders that do not exist are kept;
// they simply yield no files.
QStringList LanguageFolders(const QString& extra)
{
    QStringList folders;
    if (!extra.isEmpty())
        folders << extra;
    QString exeDir = QCoreApplication::applicationDirPath();
    folders << exeDir + QStringLiteral("/Lang") << exeDir + QStringLiteral("/../share/movelta/Lang")
            << QStringLiteral(MOVELTA_SHARE_LANG);
    return folders;
}

QStringList AvailableLanguages(const QStringList& folders)
{
    QStringList names;
    for (const QString& folder : folders) {
        // A folder that is missing or unreadable gives an empty list here, so it adds no names and
        // is not an error.
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable);
        for (const QString& file : files) {
            // Drops the last four characters, the extension the name filter matched: "English.ini"
            // gives "English".
            QString name = file.left(file.size() - 4);
            // A name found in several folders is listed once; which file it means is settled later
            // by LanguageFile's folder order.
            if (!names.contains(name))
                names << name;
        }
    }
    // The menu order then does not depend on capitalisation: "deutsch" sorts before "English".
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString LanguageFile(const QStringList& folders, const QString& name)
{
    // An empty name, or one with a slash, gives an empty path without any disk access, so a name
    // can only pick a file directly inside one of the folders.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    for (const QString& folder : folders) {
        QString path = folder + QLatin1Char('/') + name + QStringLiteral(".ini");
        // The first folder in list order that holds the file wins.
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

void LoadMessages(const TLangFile& file, TMessages& messages)
{
    // Every slot from 0 to kMessageCount - 1 is written, so any text left from an earlier language
    // is replaced.
    for (int i = 0; i < kMessageCount; ++i) {
        // The key is the index padded to two digits: 7 gives "07", 12 gives "12".
        QString key = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        auto value = file.Value(QStringLiteral("Messages"), key);
        // Unlike Present, an empty value counts as found here, and an empty text replaces the
        // message.
        if (value)
            messages[i] = LangLineBreaks(*value).toStdString();
        else
            messages[i] = i >= msgFirstWindowText ? TMessages::BuiltIn(i) : "-";
    }
}

QStringList BuiltInActionEntries()
{
    // The order matches the keys "CActionType1" to "CActionType4" in ActionEntries.
    return {QStringLiteral("Convert selected files"), QStringLiteral("Join without encoding"),
            QStringLiteral("Join with encoding"), QStringLiteral("Add Audio stream")};
}

QStringList ActionEntries(const TLangFile& file)
{
    QStringList entries = BuiltInActionEntries();
    // Entry i takes key i + 1, so entries[0] reads "CActionType1". These values are used as they
    // are: no line breaks, and an empty value does replace the built-in text.
    for (int i = 0; i < entries.size(); ++i)
        if (auto value = file.Value(QStringLiteral("Other"), QStringLiteral("CActionType%1").arg(i + 1)))
            entries[i] = *value;
    return entries;
}

namespace {

// Treats a missing key and an empty value alike, which is how an empty entry in a language file
// leaves a widget's text unchanged.
std::optional<QString> Present(const TLangFile& file, const QString& section, const QString& key)
{
    auto value = file.Value(section, key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return LangLineBreaks(*value);
}

// Calls set only when Present finds a value, so each translation below is a single call that does
// nothing for a missing key.
void Apply(const TLangFile& file, const QString& section, const QString& key, auto&& set)
{
    if (auto value = Present(file, section, key))
        set(*value);
}

// The group's title is read under its objectName in prefix + "_RadioGroup", and its items under
// that name plus "M1", "M2" ...: a box named "RGSize" takes "RGSizeM1" for the first radio button
// that findChildren returns.
void TranslateRadioGroup(const QString& prefix, QGroupBox* box, const TLangFile& file)
{
    const QString section = prefix + QStringLiteral("_RadioGroup");
    const QString name = box->objectName();
    auto caption = Present(file, section, name);
    // Without a title no item is read either, so the whole group keeps its built-in texts.
    if (!caption)
        return;
    // One space on each side, the same padding the plain group boxes get below.
    box->setTitle(QLatin1Char(' ') + *caption + QLatin1Char(' '));
    const QList<QRadioButton*> items = box->findChildren<QRadioButton*>();
    for (int k = 1; k <= items.size(); ++k) {
        auto item = file.Value(section, name + QStringLiteral("M%1").arg(k));
        // The first missing item ends the loop; the later buttons keep their texts.
        if (!item)
            break;
        items[k - 1]->setText(*item);
    }
}

// Widgets without an objectName have no key and are skipped. Each widget falls into at most one
// class branch. The check-box test must come before the general button test, because QCheckBox and
// QRadioButton are QAbstractButtons too and would otherwise be read from "_Button".
void TranslateWidget(const QString& prefix, QWidget* w, const TLangFile& file)
{
    const QString name = w->objectName();
    if (name.isEmpty())
        return;
    auto tip = [w](const QString& v) { w->setToolTip(v); };
    // Only a top-level widget reads a title from prefix + "_Form".
    if (w->isWindow())
        Apply(file, prefix + QStringLiteral("_Form"), name, [w](const QString& v) { w->setWindowTitle(v); });
    if (auto* label = qobject_cast<QLabel*>(w)) {
        Apply(file, prefix + QStringLiteral("_Label"), name, [label](const QString& v) { label->setText(v); });
        Apply(file, prefix + QStringLiteral("_Label_Hint"), name, tip);
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* button = static_cast<QAbstractButton*>(w);
        Apply(file, prefix + QStringLiteral("_CheckBox"), name, [button](const QString& v) { button->setText(v); });
        Apply(file, prefix + QStringLiteral("_CheckBox_Hint"), name, tip);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        Apply(file, prefix + QStringLiteral("_Button"), name,
              [button](QString v) { button->setText(v.remove(QLatin1Char('`'))); });
        Apply(file, prefix + QStringLiteral("_Button_Hint"), name, tip);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        // A box carrying the radio-group property is read entirely from "_RadioGroup". Every other
        // box takes a padded title from "_GroupBox". Both kinds then look up a hint.
        if (box->property(kRadioGroupProperty).toBool()) {
            TranslateRadioGroup(prefix, box, file);
        } else {
            Apply(file, prefix + QStringLiteral("_GroupBox"), name,
                  [box](const QString& v) { box->setTitle(QLatin1Char(' ') + v + QLatin1Char(' ')); });
        }
        Apply(file, prefix + QStringLiteral("_GroupBox_Hint"), name, tip);
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        Apply(file, prefix + QStringLiteral("_Slider_Hint"), name,
              [slider](const QString& v) { slider->setToolTip(v); });
    }
    // A separate test, so a tab widget also gets whatever its class branch above applied. Each
    // page is looked up by the page widget's objectName in prefix + "_TabSheet".
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            Apply(file, prefix + QStringLiteral("_TabSheet"), tabs->widget(i)->objectName(),
                  [tabs, i](const QString& v) { tabs->setTabText(i, v); });
    }
}

}  // namespace

void TranslateForm(const QString& prefix, QWidget* root, const TLangFile& file)
{
    // A null root or a file that did not load leaves every text as it is.
    if (!root || !file.Ok())
        return;
    // Windows of their own (dialogs parented to this one) are translated under their own prefix.
    QWidget* window = root->window();
    // Walks up from the object to its nearest widget ancestor that is not a QMenu and compares
    // that widget's window with root's. Menus are stepped over because a QMenu is a pop-up window
    // of its own, so its actions would otherwise fail the test. An object with no widget ancestor
    // counts as this window's.
    auto ownWindow = [window](QObject* o) {
        for (; o; o = o->parent())
            if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<QMenu*>(w))
                return w->window() == window;
        return true;
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // root itself goes first, so its own window title is translated along with its children.
    widgets.prepend(root);
    for (QWidget* w : widgets)
        if (ownWindow(w))
            TranslateWidget(prefix, w, file);
    for (QAction* action : root->findChildren<QAction*>()) {
        const QString name = action->objectName();
        if (name.isEmpty() || !ownWindow(action))
            continue;
        // An action's text is read from "_Menu" first. If that has no value, "_Button" is tried,
        // so a menu item and a button can share one entry.
        auto value = Present(file, prefix + QStringLiteral("_Menu"), name);
        if (!value)
            value = Present(file, prefix + QStringLiteral("_Button"), name);
        if (value)
            action->setText(*value);
    }
    // Only objects carrying the dialog-title property are considered. Their property value is
    // replaced, and it is read later when a dialog opens.
    for (QObject* o : root->findChildren<QObject*>()) {
        if (!o->property(kDialogTitleProperty).isValid() || o->objectName().isEmpty() || !ownWindow(o))
            continue;
        if (auto value = Present(file, prefix + QStringLiteral("_Open_Dialog"), o->objectName()))
            o->setProperty(kDialogTitleProperty, *value);
    }
}
