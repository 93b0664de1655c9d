// SPDX-License-Identifier: GPL-3.0-or-later
// The program's texts: none written into the code in one language, every language file with the same
// keys, the dialogs' filters and messages in the chosen language, and the smaller texts a user meets
// (title, tooltips, info window before converting, help without a browser, about window).
#include "WindowTestSupport.h"

#include "ffmpeg/AVLib.h"
#include "jobs/JobList.h"
#include "texts/LangFile.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListView.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Section -> keys of a language file, as written (lower case).
std::map<QString, std::set<QString>> Keys(const QString& path)
{
    // Reads the whole file as UTF-8. A trimmed line in brackets opens a section, and any other
    // line that contains '=' and does not start with ';' adds the text before its first '=' as a
    // key. Both are lower-cased so letter case does not count, so "[Messages]" gives "messages"
    // and "Title=x" gives "title". Keys above the first header go under the empty section name. A
    // file that cannot be opened adds a failure and yields an empty map.
    std::map<QString, std::set<QString>> keys;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QString section;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (l.startsWith(QLatin1Char('[')) && l.endsWith(QLatin1Char(']')))
            section = l.mid(1, l.size() - 2).toLower();
        else if (!l.startsWith(QLatin1Char(';')) && l.contains(QLatin1Char('=')))
            keys[section].insert(l.section(QLatin1Char('='), 0, 0).toLower());
    }
    return keys;
}

}  // namespace

TEST(WindowTexts, NoTextIsWrittenInPolishInTheCode)
{
    // Polish letters in any source file of the program are a text that only the language files may hold.
    const QRegularExpression polish(QStringLiteral("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
    QStringList found;
    // Walks every .cpp and .h file under both folders of the source tree, subfolders included.
    for (const char* folder : {"/src", "/tools"}) {
        QDirIterator it(QStringLiteral(MOVELTA_SOURCE_DIR) + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Lines are counted from 1, so each hit reads as file:line: text.
            int number = 0;
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                ++number;
                if (line.contains(polish))
                    found << QStringLiteral("%1:%2: %3").arg(f.fileName()).arg(number).arg(line.trimmed());
            }
        }
    }
    // All hits are collected before failing, so one run lists every offending line.
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(WindowTexts, EveryLanguageFileHasTheKeysOfTheEnglishOne)
{
    // English is the reference. The check on "messages" keeps an empty or unreadable file from
    // passing because it has no keys to compare.
    const auto english = Keys(SourceLangFolder() + "/english.ini");
    ASSERT_TRUE(english.count("messages"));
    // Only keys that are missing from another language fail the test; keys that only that language
    // has are not checked.
    for (const char* language : {"polish", "portuguese"}) {
        const auto other = Keys(SourceLangFolder() + "/" + language + ".ini");
        for (const auto& [section, keys] : english) {
            auto it = other.find(section);
            // A missing section stops the test, because its keys could not be looked up.
            ASSERT_NE(it, other.end()) << language << " has no [" << section.toStdString() << "]";
            for (const QString& key : keys)
                EXPECT_TRUE(it->second.count(key))
                    << language << " [" << section.toStdString() << "] " << key.toStdString();
        }
    }
}

TEST(WindowTexts, FiltersAndMessagesFollowTheLanguage)
{
    TempDir dir;
    std::string clip = MakeTestClip(dir.file("a.mp4"), 1.0);
    // A file of plain text with a media extension, used to get the "cannot open" message.
    QFile junk(Q(dir.file("junk.mkv")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no media here");
    junk.close();
    struct Case {
        const char* language;
        const char* media;      // the first filter's name
        const char* subtitles;  // the subtitle filter's first name
        const char* cannot;     // the start of the message for a file that is no media
    };
    for (Case c : {Case{"english", "Video/Audio Files", "Subtitle Files", "Cannot open "},
                   Case{"polish", "Pliki wideo/audio", "Pliki napisów", "Nie można otworzyć "},
                   Case{"portuguese", "Arquivos de vídeo/áudio", "Arquivos de legendas", "Não foi possível abrir "}}) {
        SCOPED_TRACE(c.language);
        // Each language gets a new window, but every window uses the same settings file in dir.
        TTestWindow w(dir);
        w->Start({Q(clip)});
        w->OpenLang(QLatin1String(c.language));
        ShowWindow(*w);
        // Add File and then a click on row 0's subtitle link should open two file dialogs, the
        // media one first and the subtitle one second, which is why exactly two filters are
        // expected.
        QTest::mouseClick(w->Button("BtnAddFile"), Qt::LeftButton);
        QTest::mouseClick(w->ListPanel().View()->viewport(), Qt::LeftButton, {},
                          w->ListPanel().View()->SubtitleLinkRect(0).center());
        ASSERT_EQ(w.Dialogs->Filters.size(), 2);
        const QString media = w.Dialogs->Filters[0];
        EXPECT_TRUE(media.startsWith(QString::fromUtf8(c.media) + " (")) << media.left(80).toStdString();
        // Each extension once, in one letter case; .webm and the CD images among them.
        const QString all = media.section(QStringLiteral(";;"), 0, 0);
        // The count ignores letter case, so a result of 1 also means the extension is not listed a
        // second time in another case.
        EXPECT_EQ(all.count(QStringLiteral("*.webm"), Qt::CaseInsensitive), 1) << all.toStdString();
        EXPECT_EQ(all.count(QStringLiteral("*.avi"), Qt::CaseInsensitive), 1) << all.toStdString();
        EXPECT_TRUE(media.contains(QStringLiteral("*.cue"))) << media.toStdString();
        EXPECT_TRUE(w.Dialogs->Filters[1].startsWith(QString::fromUtf8(c.subtitles) + " (*.txt"))
            << w.Dialogs->Filters[1].toStdString();

        w->AddFiles({Q(dir.file("junk.mkv"))});
        ASSERT_FALSE(w.Dialogs->Messages.isEmpty());
        // The message must be the translated start followed directly by the file's full path.
        EXPECT_TRUE(w.Dialogs->Messages.last().startsWith(QString::fromUtf8(c.cannot) + Q(dir.file("junk.mkv"))))
            << w.Dialogs->Messages.last().toStdString();
    }
}

TEST(WindowTexts, TitleTooltipsAndTheInfoWindowBeforeConverting)
{
    TempDir dir;
    std::string clip = MakeTestClip(dir.file("a_clip_with_a_rather_long_name_that_the_list_shortens.mp4"), 1.0);
    TTestWindow w(dir);
    w->Start({Q(clip)});
    ShowWindow(*w);
    // The desktop adds the application's name to a title that does not already show it.
    EXPECT_EQ(w->windowTitle(), "Movelta PRO 2.3");
    EXPECT_EQ(QApplication::applicationDisplayName(), w->windowTitle());

    TJobListView* view = w->ListPanel().View();
    auto tooltipAt = [view](const QPoint& pos) {
        return view->model()->data(view->indexAt(pos), Qt::ToolTipRole).toString().toStdString();
    };
    // The tooltip of the source cell is expected to be the clip's full path as it was given to
    // Start.
    const QRect source = view->visualRect(view->model()->index(0, TJobListModel::colSource));
    EXPECT_EQ(tooltipAt(source.center()), clip);
    EXPECT_EQ(tooltipAt(view->SubtitleLinkRect(0).center()), "");  // nothing attached
    std::string srt = dir.file("words.srt");
    QFile f(Q(srt));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One valid SRT cue, from 0.5 s to 1 s.
    f.write("1\n00:00:00,500 --> 00:00:01,000\nHi\n");
    f.close();
    w->List().SetSubtitleFile(0, srt);
    // The view is repainted after the list changes so that the link's tooltip is read from the
    // updated row.
    w->RepaintList();
    EXPECT_EQ(tooltipAt(view->SubtitleLinkRect(0).center()), srt);

    // After InfoLoaded(0, false) the info window is expected to show a dash for LASize but a real
    // value for LFileSize.
    w->InfoLoaded(0, false);
    EXPECT_EQ(w->InfoWindow()->Label("LASize")->text(), "-");
    EXPECT_NE(w->InfoWindow()->Label("LFileSize")->text(), "-");
}

TEST(WindowTexts, HelpWithoutABrowserAndTheAboutWindow)
{
    TempDir dir;
    auto dialogs = std::make_shared<TScriptedDialogs>();
    QStringList asked;
    bool browser = false;
    // The window is built by hand here because OpenUrl cannot be set through TWindowSetup.
    TMainOptions options;
    options.SettingsFile = Q(dir.file("settings.ini"));
    options.LangFolders = {SourceLangFolder()};
    options.Dialogs = dialogs;
    options.Sounds = false;
    options.Drives = [] { return std::vector<std::string>{}; };
    // Records each address asked for and answers with the current value of browser; false makes
    // the window fall back to a message that contains the address.
    options.OpenUrl = [&](const QString& url) {
        asked << url;
        return browser;
    };
    TFMain w(std::move(options));
    w.Start();
    w.OpenLang("portuguese");
    QTest::mouseClick(w.Button("BtnHelp"), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(dialogs->Messages.size(), 1);
    EXPECT_EQ(dialogs->Messages[0], "Não foi possível abrir um navegador. A ajuda está na página " + asked[0]);
    // Once the browser opens, a second click on Help must add no message.
    browser = true;
    QTest::mouseClick(w.Button("BtnHelp"), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(dialogs->Messages.size(), 1);  // opened: nothing to say

    w.OpenLang("english");
    // The about window is looked up by its object name after switching back to English; its FFmpeg
    // line must carry the version and licence reported by the linked library.
    auto* about = w.findChild<QDialog*>("FormAbout");
    ASSERT_NE(about, nullptr);
    const QString ffmpeg = about->findChild<QLabel*>("LFFmpeg")->text();
    EXPECT_TRUE(ffmpeg.contains(Q("FFmpeg " + FFmpegVersion()))) << ffmpeg.toStdString();
    EXPECT_TRUE(ffmpeg.contains(Q(FFmpegLicence()))) << ffmpeg.toStdString();
    EXPECT_TRUE(ffmpeg.contains("GPL")) << ffmpeg.toStdString();
    EXPECT_TRUE(about->findChild<QLabel*>("LLicence")->text().contains("GNU General Public License"));
    w.close();
}
