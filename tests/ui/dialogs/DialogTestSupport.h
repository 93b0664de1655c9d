// SPDX-License-Identifier: GPL-3.0-or-later
// What the dialog tests share: a job list with the real batch driver and converter behind it, user-like
// control of drop-down lists, and measurements of converted sound.
#pragma once

#include "engine/AVConverter.h"
#include "settings/AppSettings.h"
#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "profiles/AVProfile.h"
#include "subtitles/SubtitleRenderer.h"

#include "TestSupport.h"

#include <QEventLoop>
#include <QString>

#include <gtest/gtest.h>

class QComboBox;
class QWidget;

class QuietFrontEnd : public IBatchFrontEnd {
public:
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool SaveDialog(const std::string& suggestion, const std::string&, const std::string&,
                    std::string& chosen) override;
    bool FolderDialog(std::string&) override { return false; }
    void ProcessPendingEvents() override {}
    void ShowWarning(const std::string& text) override { messages.push_back(text); }
    void PlaySound(const std::string&) override {}
    // A job runs again over its earlier output.
    TExistingOutput AskExistingOutput(const std::string&, const std::string&, bool&) override
    {
        return TExistingOutput::Replace;
    }
    std::string saveFolder;  // where the save dialog puts the suggested name
};

// A job list, the converter and the batch driver, with the watermark off.
class DialogJobs : public ::testing::Test {
protected:
    DialogJobs();
    ~DialogJobs() override;
    std::string Clip(const std::string& name, const testsupport::ClipShape& shape);
    void Add(const std::string& path) { ASSERT_TRUE(list.AddFile(path)) << path; }
    // Converts the checked jobs; fails the test when the batch does not end within two minutes or a job
    // does not complete.
    void RunBatch();

    testsupport::TempDir dir;
    TAVProfileList catalogue;
    QuietFrontEnd front;
    TJobList list{front, catalogue};
    TAppSettings settings;
    TSubtitleRenderer renderer;
    TAVConverter engine;
    TBatchDriver driver;
    QEventLoop loop;
    bool ended = false;
};

// Picks the entry with this text the way a user does with the keyboard: focus, Home, then Down.
void ChooseByKeys(QComboBox* box, const QString& text);
// A left click on a button or check box.
void Click(QWidget* widget);

// The first audio stream of a file decoded to mono 16-bit samples at rate.
std::vector<int16_t> DecodeSound(const std::string& path, int rate, const std::string& stream = "a:0");
// Frequency of a pure tone from its zero crossings.
double ToneFrequency(const std::vector<int16_t>& samples, int rate);
double Rms(const std::vector<int16_t>& samples);
// Two sound streams of different tones (440 Hz "eng", then 1000 Hz "pol") beside a small picture.
bool MakeTwoToneClip(const std::string& path, double seconds);

// With MOVELTA_DIALOG_SHOTS naming a folder, the window's picture is written there as name.png, to look
// at while laying the dialogs out.
void SaveShot(QWidget* window, const char* name);
