// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the window tests: scripted dialogs, a preview player that records what it is asked, and a
// main window made in a temporary folder with its own settings file.
#pragma once

#include "TestSupport.h"
#include "ui/windows/Dialogs.h"
#include "ui/preview/PreviewPlayer.h"
#include "ui/windows/JobListPanel.h"
#include "ui/windows/MainMenus.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/PreviewController.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

// Dialog answers given in order; messages are recorded instead of shown.
class TScriptedDialogs : public TDialogs {
public:
    std::deque<QStringList> OpenFilesAnswers;
    std::deque<QString> OpenFileAnswers, SaveAnswers, FolderAnswers;
    QStringList Messages, Warnings, SaveSuggestions;
    QStringList Filters;  // of every file dialog, in order

    QStringList OpenFiles(QWidget*, const QString&, const QString&) override;
    QString OpenFile(QWidget*, const QString&, const QString&) override;
    QString SaveFile(QWidget*, const QString&, const QString& suggestion, const QString&, QString*) override;
    QString Folder(QWidget*, const QString&) override;
    void Information(QWidget*, const QString&, const QString& text) override { Messages << text; }
    void Warning(QWidget*, const QString&, const QString& text) override { Warnings << text; }
    // Questions: recorded, answered by the next scripted answer, else yes.
    std::deque<bool> QuestionAnswers;
    QStringList Questions;
    bool Question(QWidget*, const QString&, const QString& text) override
    {
        Questions << text;
        if (QuestionAnswers.empty())
            return true;
        const bool answer = QuestionAnswers.front();
        QuestionAnswers.pop_front();
        return answer;
    }
    // Choices: the next scripted answer (button index and check box), else the first button unchecked.
    struct TChoiceAnswer {
        int Button = 0;
        bool Checked = false;
    };
    std::deque<TChoiceAnswer> ChoiceAnswers;
    QStringList ChoiceTexts;
    QStringList ChoiceDefaults;  // the text of each question's Enter button
    int Choice(QWidget*, const QString&, const QString& text, const QStringList& choices, int defaultChoice,
               const QString&, bool& checked) override
    {
        ChoiceTexts << text;
        ChoiceDefaults << choices.value(defaultChoice);
        TChoiceAnswer answer;
        if (!ChoiceAnswers.empty()) {
            answer = ChoiceAnswers.front();
            ChoiceAnswers.pop_front();
        }
        checked = answer.Checked;
        return answer.Button;
    }
};

// A player that opens every job and keeps its state in fields.
class TFakePlayer : public IPreviewPlayer {
public:
    bool Opened = false, IsPaused = false, IsStopped = true;
    int VolumeValue = -1;
    int64_t Position = 0, Length = 60000;
    int Opens = 0;
    QImage Picture;

    bool Open(const TOneFile&) override
    {
        ++Opens;
        Opened = true;
        return true;
    }
    void Play() override { IsPaused = IsStopped = false; }
    void Pause() override { IsPaused = true; }
    void Stop() override
    {
        IsStopped = true;
        IsPaused = false;
    }
    bool Paused() const override { return IsPaused; }
    bool Stopped() const override { return IsStopped; }
    int64_t DurationMs() const override { return Length; }
    int64_t PositionMs() const override { return Position; }
    void Seek(int64_t ms) override { Position = ms; }
    void SetVolume(int v) override { VolumeValue = v; }
    int Volume() const override { return VolumeValue; }
    QImage Snapshot() const override { return Picture; }
    QWidget* VideoWidget() override { return nullptr; }
};

struct TWindowSetup {
    QString LangFolder;               // empty: the source tree's Lang folder
    std::vector<std::string> Drives;  // optical drives the window sees
    bool FakePlayer = true;
    std::function<void(const TBatchEndNotice&)> Notify;  // the end-of-batch notice; null: the desktop's
};

// A main window over a temporary settings file; Dialogs and Player are the window's.
class TTestWindow {
public:
    explicit TTestWindow(const testsupport::TempDir& dir, TWindowSetup setup = {});
    ~TTestWindow();
    TFMain& operator*() { return *Window; }
    TFMain* operator->() { return Window.get(); }

    std::shared_ptr<TScriptedDialogs> Dialogs;
    TFakePlayer* Player = nullptr;
    std::unique_ptr<TFMain> Window;
};

// Shows the window at a size where every column fits, and waits until it is laid out.
void ShowWindow(TFMain& window);
// The language files of the source tree.
QString SourceLangFolder();
// Runs the event loop until done() or the timeout (milliseconds); returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 180000);
// A short H.264/AAC clip (made once per path).
std::string MakeTestClip(const std::string& path, double seconds = 2.0, bool video = true);
