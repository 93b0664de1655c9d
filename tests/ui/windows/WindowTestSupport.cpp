// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Takes the oldest scripted answer off the queue; when the queue is empty it returns a
// default-constructed value (an empty QStringList or QString), so a test only has to script the
// answers it cares about.
template <class T>
T Next(std::deque<T>& answers)
{
    if (answers.empty())
        return T();
    T value = answers.front();
    answers.pop_front();
    return value;
}

}  // namespace

// Every file dialog appends its filter to Filters before answering, so a test can check both how
// many file dialogs were opened, in which order, and what filter each one got; Folder has no
// filter and records nothing.
QStringList TScriptedDialogs::OpenFiles(QWidget*, const QString&, const QString& filter)
{
    Filters << filter;
    return Next(OpenFilesAnswers);
}

QString TScriptedDialogs::OpenFile(QWidget*, const QString&, const QString& filter)
{
    Filters << filter;
    return Next(OpenFileAnswers);
}

// The suggested file name is recorded too, while the last pointer argument (the selected filter)
// is left untouched.
QString TScriptedDialogs::SaveFile(QWidget*, const QString&, const QString& suggestion, const QString& filter, QString*)
{
    Filters << filter;
    SaveSuggestions << suggestion;
    return Next(SaveAnswers);
}

QString TScriptedDialogs::Folder(QWidget*, const QString&)
{
    return Next(FolderAnswers);
}

// The settings go to a file inside the temporary folder, so each test starts from its own settings
// file.
TTestWindow::TTestWindow(const testsupport::TempDir& dir, TWindowSetup setup)
    : Dialogs(std::make_shared<TScriptedDialogs>())
{
    TMainOptions options;
    options.SettingsFile = QString::fromStdString(dir.file("settings.ini"));
    options.LangFolders = {setup.LangFolder.isEmpty() ? SourceLangFolder() : setup.LangFolder};
    options.Dialogs = Dialogs;
    options.Sounds = false;
    // The drive list is copied into the lambda so the window's Drives callback stays valid after
    // setup is gone.
    auto drives = setup.Drives;
    options.Drives = [drives] { return drives; };
    options.Notify = setup.Notify;
    if (setup.FakePlayer) {
        auto player = std::make_unique<TFakePlayer>();
        // The raw pointer is taken before the move empties the unique_ptr; the window then owns
        // the player, and without FakePlayer both Player and options.Player stay unset.
        Player = player.get();
        options.Player = std::move(player);
    }
    Window = std::make_unique<TFMain>(std::move(options));
}

TTestWindow::~TTestWindow()
{
    // The window is closed first and only then destroyed by the unique_ptr.
    if (Window)
        Window->close();
}

void ShowWindow(TFMain& window)
{
    window.resize(1100, 500);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
}

QString SourceLangFolder()
{
    return QStringLiteral(MOVELTA_SOURCE_DIR "/Lang");
}

// Events are processed in slices of at most 20 ms. done() is checked once more after the loop, so
// the result reflects the state at return even after a timeout; with a timeout of 0 no events are
// processed at all.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

std::string MakeTestClip(const std::string& path, double seconds, bool video)
{
    testsupport::ClipShape shape;
    shape.seconds = seconds;
    shape.video = video;
    testsupport::MakeClip(path, shape);
    return path;
}
