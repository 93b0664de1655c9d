// SPDX-License-Identifier: GPL-3.0-or-later
// Language files: reading, TranslateForm over any widget tree, and switching languages in the main window.
#include "WindowTestSupport.h"

#include "jobs/JobList.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/Languages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// Turns a std::string path into a QString, reading its bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Writes the bytes to path, replacing any file there; the QFile closes and flushes when it goes
// out of scope. A failed open returns from this helper only, so the calling test goes on.
void WriteFile(const std::string& path, const QByteArray& bytes)
{
    QFile f(Q(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// The same Polish text, in each of four encodings, must read back the same; a file without a byte
// order mark that is not valid UTF-8 is read as Latin-1.
TEST(LangFile, DecodesByByteOrderMarkAndFallsBackToLatin1)
{
    const QString text = QStringLiteral("[Messages]\r\n01=Zażółć gęślą jaźń\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // UTF-16LE is built by hand: the FF FE mark, then each QChar's low byte before its high byte,
    // so 'ż' (U+017C) becomes 7C 01. Every character here fits in one QChar.
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    // Big-endian is the reverse: the FE FF mark and the high byte first, so 'ż' becomes 01 7C.
    QByteArray utf16be("\xFE\xFF", 2);
    for (QChar c : text) {
        utf16be.append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() & 0xFF));
    }
    for (const Case& c : {Case{"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
                          Case{"utf-8", text.toUtf8()}, Case{"utf-16le", utf16le}, Case{"utf-16be", utf16be}}) {
        // The section is asked for as "messages" while the file says "[Messages]", so section
        // names must match without regard to case. value_or("missing") makes an absent key show up
        // as a readable mismatch.
        TLangFile file = TLangFile::FromBytes(c.bytes);
        EXPECT_EQ(file.Value("messages", "01").value_or("missing"), QStringLiteral("Zażółć gęślą jaźń")) << c.name;
    }
    // The lone byte E9 is not valid UTF-8, so this only passes through the Latin-1 fallback, where
    // E9 is 'é'.
    TLangFile latin = TLangFile::FromBytes(QByteArray("[Other]\nCActionType1=Caf\xE9\n"));
    EXPECT_EQ(latin.Value("Other", "CActionType1").value_or("missing"), QStringLiteral("Café"));
    // A path that cannot be opened gives a file whose Ok() is false.
    EXPECT_FALSE(TLangFile(QStringLiteral("/nonexistent/lang.ini")).Ok());
}

TEST(Languages, MessagesAndActionEntries)
{
    // In a message, '|' becomes a line break, an empty value stays empty and an absent key reads
    // "-".
    TLangFile file = TLangFile::FromBytes("[Messages]\n00=Left:\n19=first|second\n25=\n");
    TMessages messages;
    LoadMessages(file, messages);
    EXPECT_EQ(messages[0], "Left:");
    EXPECT_EQ(messages[19], "first\nsecond");
    EXPECT_EQ(messages[25], "");
    EXPECT_EQ(messages[1], "-");  // missing key
    // Without [Other] the four built-in entries.
    EXPECT_EQ(ActionEntries(file), BuiltInActionEntries());
    // Only the second entry is given, so the other three keep their built-in texts and each index
    // is replaced on its own.
    TLangFile other = TLangFile::FromBytes("[Other]\nCActionType2=Two\n");
    EXPECT_EQ(ActionEntries(other),
              QStringList({"Convert selected files", "Two", "Join with encoding", "Add Audio stream"}));
}

TEST(Languages, TranslateFormWalksAnyWidgetTreeByName)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Names the widget and adds it to the layout, returning the same typed pointer so the checks
    // below can call that type's methods.
    auto make = [&](auto* w, const char* name) {
        w->setObjectName(name);
        layout->addWidget(w);
        return w;
    };
    auto* label = make(new QLabel("label"), "LName");
    auto* button = make(new QPushButton("button"), "BtnGo");
    auto* check = make(new QCheckBox("check"), "CCheck");
    auto* group = make(new QGroupBox("group"), "GBox");
    auto* radios = make(new QGroupBox("radios"), "RNorm");
    // The property marks this group box as a radio group: its radio buttons take their texts from
    // the keys RNormM1, RNormM2 and on.
    radios->setProperty(kRadioGroupProperty, true);
    auto* radioLayout = new QVBoxLayout(radios);
    QRadioButton* items[3];
    for (int i = 0; i < 3; ++i) {
        items[i] = new QRadioButton(QStringLiteral("item%1").arg(i), radios);
        radioLayout->addWidget(items[i]);
    }
    auto* tabs = make(new QTabWidget, "Tabs");
    auto* page = new QWidget;
    page->setObjectName("TabGeneral");
    tabs->addTab(page, "page");
    auto* slider = make(new QSlider, "SliderVol");
    auto* untouched = make(new QLabel("keep"), "LKeep");
    auto* menu = new QMenu(&window);
    QAction* action = menu->addAction("action");
    action->setObjectName("MDo");
    // A plain QObject that carries a dialog title in kDialogTitleProperty; it is translated from
    // the "_Open_Dialog" section under its object name.
    QObject dialogName(&window);
    dialogName.setObjectName("OpenDialog");
    dialogName.setProperty(kDialogTitleProperty, "Open");

    // Sections are named after the prefix and the widget kind; the "_Hint" sections set tool tips,
    // and the backticks around "Go" must be stripped.
    TLangFile file = TLangFile::FromBytes(
        "[Test_Label]\nLName=Name|two lines\nLKeep=\n[Test_Label_Hint]\nLName=hint\n"
        "[Test_Button]\nBtnGo=`Go`\n[Test_Button_Hint]\nBtnGo=Press\n[Test_CheckBox]\nCCheck=Tick\n"
        "[Test_GroupBox]\nGBox=Box\n[Test_RadioGroup]\nRNorm=Norm\nRNormM1=Auto\nRNormM2=PAL\n"
        "[Test_TabSheet]\nTabGeneral=General\n[Test_Slider_Hint]\nSliderVol=Volume\n[Test_Menu]\nMDo=Do it\n"
        "[Test_Open_Dialog]\nOpenDialog=Open a file\n");
    TranslateForm("Test", &window, file);
    EXPECT_EQ(label->text(), "Name\ntwo lines");
    EXPECT_EQ(label->toolTip(), "hint");
    EXPECT_EQ(button->text(), "Go");
    EXPECT_EQ(button->toolTip(), "Press");
    EXPECT_EQ(check->text(), "Tick");
    // Group box titles are given a space on each side.
    EXPECT_EQ(group->title(), " Box ");
    EXPECT_EQ(radios->title(), " Norm ");
    EXPECT_EQ(items[0]->text(), "Auto");
    EXPECT_EQ(items[1]->text(), "PAL");
    EXPECT_EQ(items[2]->text(), "item2");  // no key M3: the items end there
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(slider->toolTip(), "Volume");
    EXPECT_EQ(untouched->text(), "keep");  // empty value: unchanged
    EXPECT_EQ(action->text(), "Do it");
    EXPECT_EQ(dialogName.property(kDialogTitleProperty).toString(), "Open a file");
    // Another prefix leaves everything as it is.
    TranslateForm("Test", &window, TLangFile::FromBytes("[Other_Label]\nLName=x\n"));
    EXPECT_EQ(label->text(), "Name\ntwo lines");
}

// Every .ini file in both folders is listed by its name without the extension; polish.ini, which
// is in both folders, appears once, and readme.txt is left out.
TEST(Languages, FolderListingIsSortedAndUnique)
{
    TempDir a, b;
    WriteFile(a.file("polish.ini"), "");
    WriteFile(a.file("deutsch.ini"), "");
    WriteFile(b.file("polish.ini"), "");
    WriteFile(b.file("zulu.ini"), "");
    WriteFile(b.file("readme.txt"), "");
    QStringList folders = {Q(a.path().string()), Q(b.path().string())};
    EXPECT_EQ(AvailableLanguages(folders), QStringList({"deutsch", "polish", "zulu"}));
    // zulu.ini lives only in the second folder, so its path comes from there.
    EXPECT_EQ(LanguageFile(folders, "zulu"), Q(b.file("zulu.ini")));
    // A name that reaches outside the folders gives an empty path.
    EXPECT_TRUE(LanguageFile(folders, "../zulu").isEmpty());
}

TEST(Languages, ShippedFilesHaveEveryKeyOfTheEnglishFile)
{
    // Each language file translates what the English one does, and nothing is left empty that English fills.
    auto keys = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QStringList out;
        QString section;
        // Each key line becomes its trimmed section header plus the key, with "(empty)" added when
        // the value is blank; "[Messages]" followed by "25=" gives "[Messages]25(empty)". Trimming
        // the header drops the '\r' of CRLF files.
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.startsWith('['))
                section = line.trimmed();
            else if (line.contains('='))
                out << section + line.left(line.indexOf('=')) +
                           (line.mid(line.indexOf('=') + 1).trimmed().isEmpty() ? "(empty)" : "");
        }
        return out;
    };
    QStringList english = keys(SourceLangFolder() + "/english.ini");
    // Keeps the comparison from passing on an English file that reads as nearly empty.
    ASSERT_GT(english.size(), 60);
    // The lists are compared in order, so each file must hold the same keys in the same order,
    // with blanks in the same places.
    for (const char* lang : {"polish", "portuguese"})
        EXPECT_EQ(keys(SourceLangFolder() + "/" + lang + ".ini"), english) << lang;
}

TEST(Languages, SwitchingTranslatesTheWindowsAndMissingTextsKeepTheirs)
{
    TempDir dir;
    TTestWindow w(dir);
    w->Start();
    w->OpenLang("english");
    EXPECT_EQ(w->Button("BtnAddFile")->text(), "Add File(s)");
    auto* cjoin = w->findChild<QComboBox*>("CJoin");
    // The four action entries fill the operation box.
    EXPECT_EQ(cjoin->count(), 4);

    w->OpenLang("polish");
    EXPECT_EQ(w->CurrentLanguage(), "polish");
    EXPECT_EQ(w->Button("BtnAddFile")->text(), "Dodaj plik(i)");
    EXPECT_EQ(w->Button("BtnStartConvert")->text(), "Konwertuj");
    EXPECT_EQ(w->findChild<QLabel*>("LJoin")->text(), "Rodzaj operacji:");
    EXPECT_EQ(cjoin->itemText(1), "Połącz bez kodowania");
    EXPECT_EQ(w->findChild<QAction*>("MSaveAsk")->text(), "Zawsze &pytaj, gdzie zapisać plik");
    EXPECT_EQ(w->ListPanel().Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Plik źródłowy");
    EXPECT_EQ(w->InfoWindow()->Label("LVFrameSize")->text(), "Rozdzielczość:");
    // Message 0 is the caption for the time left.
    EXPECT_EQ(w->List().Messages[0], "Pozostało:");
    EXPECT_EQ(w->InfoWindow()->windowTitle(), "Informacje o pliku");
    // Qt's own texts follow where Qt has a translation.
    if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_pl.qm")) {
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Anuluj");
    }
    // A checked "polish" adds 1 and any other checked language adds 100, so a total of 1 means
    // polish alone is checked.
    int checked = 0;
    for (QAction* a : w->Menus().LanguageMenu()->actions())
        checked += a->isChecked() ? (a->text() == "polish" ? 1 : 100) : 0;
    EXPECT_EQ(checked, 1);

    // A language that does not exist: the name becomes english, the texts stay.
    w->OpenLang("klingon");
    // Qt's texts go back to their untranslated English.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_EQ(w->CurrentLanguage(), "english");
    EXPECT_EQ(w->Button("BtnAddFile")->text(), "Dodaj plik(i)");

    // A partial file: missing keys keep their texts, missing messages become "-".
    WriteFile(dir.file("partial.ini"), "[Main_Button]\nBtnRemove=Weg damit\n[Messages]\n00=Rest:\n");
    // A second window whose language folder is the temporary directory, so "partial" is found
    // there.
    TTestWindow p(dir, {.LangFolder = Q(dir.path().string())});
    p->Start();
    p->OpenLang("partial");
    EXPECT_EQ(p->Button("BtnRemove")->text(), "Weg damit");
    EXPECT_EQ(p->Button("BtnAddFile")->text(), "Add File(s)");
    EXPECT_EQ(p->List().Messages[0], "Rest:");
    EXPECT_EQ(p->List().Messages[1], "-");
    // Without an [Other] section, the last operation keeps its built-in text.
    EXPECT_EQ(p->findChild<QComboBox*>("CJoin")->itemText(3), "Add Audio stream");
}
