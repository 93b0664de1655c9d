// SPDX-License-Identifier: GPL-3.0-or-later
// The job core's front end in the desktop program: messages and dialogs through the window's dialog set,
// sounds, and the main window's controls for repainting, progress, time left and the preview.
#pragma once

#include "batch/BatchFrontEnd.h"

#include <QElapsedTimer>

class TFMain;

class TQtFrontEnd : public IBatchFrontEnd {
public:
    explicit TQtFrontEnd(TFMain& window) : FWindow(window) {}

    void ShowMessage(const std::string& text) override;
    bool SaveDialog(const std::string& suggestion, const std::string& filter, const std::string& defaultExtension,
                    std::string& chosen) override;
    bool FolderDialog(std::string& chosen) override;
    void ProcessPendingEvents() override;

    void ShowWarning(const std::string& text) override;
    void PlaySound(const std::string& name) override;
    void RepaintList() override;
    void ApplyControls(const TControlState& state) override;
    void SetTimeLeft(const std::string& text, bool visible) override;
    void SetPositionText(const std::string& text) override;
    void PrepareForJob() override;
    // The preview panel shows every 90th frame of the selected converting job; the one-second pause
    // between jobs is kept (the default NextJobPauseMs).
    bool ShowsPreview() const override { return true; }
    void SetPreviewVisible(bool visible) override;
    void ShowPreviewFrame(const QImage& picture, double pixelAspect) override;
    void InfoLoaded(int row, bool show) override;
    void Log(const std::string& line) override;
    // The row says it (its state and tooltip) and so does the info window: nothing waits for a click.
    void ShowJobNotice(int row, const std::string& notice) override;
    TAfterFailure AskAfterFailure(const std::string& message, bool& alwaysGoOn) override;
    void ShowFailedJobs(const std::vector<TFailedJob>& failed) override;
    TExistingOutput AskExistingOutput(const std::string& output, const std::string& freeName,
                                      bool& forAllTheRest) override;

private:
    static constexpr qint64 kEventsEveryMs = 15;
    TFMain& FWindow;
    QElapsedTimer FEventsHandled;  // since the window's events were last handled between files
};

// "Video/Audio (*.mkv)"-style filter of the job core's ".mkv|*.mkv".
QString QtFilter(const std::string& filter);
