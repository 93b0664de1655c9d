// SPDX-License-Identifier: GPL-3.0-or-later
// What the batch driver asks of the user interface besides the job list's dialogs: the warning box,
// sounds, repainting, the time-left and position labels, the preview panel and the info window, and
// two choices of the front end: whether it shows a preview and how long it pauses between jobs.
#pragma once

#include "jobs/ControlState.h"
#include "jobs/FrontEnd.h"

#include <QImage>

#include <optional>
#include <string>
#include <vector>

// What the user chose after a failed job.
enum class TAfterFailure { GoOn, StopBatch };
// What becomes of an output file that exists when its job starts.
enum class TExistingOutput {
    Replace,   // the job writes over it
    KeepBoth,  // the job writes to the next free "_(Movelta_n)" name instead
    Skip,      // the job is not run in this batch
};
// A job that failed, for the list at the end of a batch.
struct TFailedJob {
    int Row = -1;
    std::string Source;
    std::string Reason;
};

class IBatchFrontEnd : public IFrontEnd {
public:
    // A message box with a warning icon and the application's title as caption.
    virtual void ShowWarning(const std::string& text) = 0;
    // Plays "complete", "beep" or "error" asynchronously; silence when there is no sound device.
    virtual void PlaySound(const std::string& name) = 0;
    // The job list is repainted (rows show their Progress and links).
    virtual void RepaintList() {}
    // The controls follow the job list's state.
    virtual void ApplyControls(const TControlState& state) {}
    // The time-left label.
    virtual void SetTimeLeft(const std::string& text, bool visible) {}
    // The position text ("hh:mm:ss/hh:mm:ss").
    virtual void SetPositionText(const std::string& text) {}
    // A job starts: Pause hidden, Play shown, the position slider at 0 and disabled, the preview stopped.
    virtual void PrepareForJob() {}
    // True when the front end shows the running conversion's picture in a preview panel: then every
    // 90th frame of the job of the selected row, while it converts, goes to ShowPreviewFrame. Asked at
    // every job start and with the progress (at most ten times a second). A front end that shows none
    // keeps the default: frames are then converted only where the watermark or a subtitle is drawn.
    virtual bool ShowsPreview() const { return false; }
    // Milliseconds from the end of a job (done, failed or stopped) to the info step that starts the
    // next one (TimerInfoAfter): the desktop program keeps the default, about one second; a command
    // line front end goes on at once with 0.
    virtual int NextJobPauseMs() const { return 1000; }
    // The preview panel with the conversion's picture shown or hidden.
    virtual void SetPreviewVisible(bool visible) {}
    // A frame of the running conversion for the preview panel (a copy the front end may keep), shown in
    // its display aspect: each pixel pixelAspect times as wide as it is high.
    virtual void ShowPreviewFrame(const QImage& picture, double pixelAspect) {}
    // The info window's texts of a row were loaded (after a job ended: failed or stopped too); show it
    // when asked (the row's link).
    virtual void InfoLoaded(int row, bool show) {}
    // A line for the log: details behind a failure that the warning itself leaves out.
    virtual void Log(const std::string& line) {}
    // A job of row was converted, but its source was damaged: notice names the file and where ("<file>
    // damaged between 11.1 s and the end: 8.9 s could not be read"). The job keeps the notice (its Notice)
    // too. The default shows it as a message; a front end that shows it on the row need not wait for a click.
    virtual void ShowJobNotice(int row, const std::string& notice) { ShowMessage(notice); }

    // A job failed and other checked jobs wait: the warning with the choice to go on with the next checked
    // job or to stop the batch, and the check box "Always go on" (alwaysGoOn, false when asked). Not asked
    // while the setting "Always go on" is on. The default shows the warning and stops the batch.
    virtual TAfterFailure AskAfterFailure(const std::string& message, bool& alwaysGoOn)
    {
        ShowWarning(message);
        return TAfterFailure::StopBatch;
    }
    // The jobs that failed without a question ("Always go on"), listed once when the batch is over.
    virtual void ShowFailedJobs(const std::vector<TFailedJob>& failed) {}
    // A job is about to start and its output file exists: replace it, keep both (the job writes to
    // freeName) or skip the job. forAllTheRest (false when asked): the answer holds for every later job
    // of this batch whose output exists, without asking again.
    virtual TExistingOutput AskExistingOutput(const std::string& output, const std::string& freeName,
                                              bool& forAllTheRest) = 0;
};

// The answer for an existing output: the one given for all the rest of the batch, else the front end's
// (kept for the rest when the user says so).
TExistingOutput AnswerForExistingOutput(IBatchFrontEnd& front, std::optional<TExistingOutput>& forAllTheRest,
                                        const std::string& output, const std::string& freeName);
