// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line front end of the job core: messages go to standard error, dialogs take their
// suggestion, sounds are silent, and the running job's progress is drawn as a bar on a terminal or as
// plain lines otherwise.
#pragma once

#include "batch/BatchFrontEnd.h"
#include "batch/ListTimeLeft.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TJobList;
struct TOneFile;

class TCliFrontEnd : public IBatchFrontEnd {
public:
    explicit TCliFrontEnd(bool terminal) : FTerminal(terminal) {}
    void SetJobList(TJobList* list) { FList = list; }

    void ShowMessage(const std::string& text) override;
    bool SaveDialog(const std::string& suggestion, const std::string& filter, const std::string& defaultExtension,
                    std::string& chosen) override;
    bool FolderDialog(std::string& chosen) override;
    void ProcessPendingEvents() override;
    void ShowWarning(const std::string& text) override;
    void PlaySound(const std::string&) override {}
    void RepaintList() override;
    void SetTimeLeft(const std::string& text, bool visible) override;
    void InfoLoaded(int row, bool show) override;
    void Log(const std::string& line) override;
    // No preview panel (the default), and the next job starts as soon as one has ended.
    int NextJobPauseMs() const override { return 0; }
    // The error is written and the batch goes on with the next job.
    TAfterFailure AskAfterFailure(const std::string& message, bool& alwaysGoOn) override;
    // With Overwrite the output is replaced; without it the job is skipped, with an error line.
    TExistingOutput AskExistingOutput(const std::string& output, const std::string& freeName,
                                      bool& forAllTheRest) override;

    // The output file of each completed job is written to standard output.
    bool PrintOutputs = true;
    // Existing output files are replaced (--overwrite).
    bool Overwrite = false;
    // The outputs a job was skipped for, because they existed.
    std::vector<std::string> RefusedOutputs;

    // The folder an audio-CD batch writes to (the folder dialog's answer); empty: the current folder.
    std::string CDFolder;
    // Ends the progress bar's line.
    void FinishLine();
    // A batch of the list's checked jobs starts, so many at once: the progress line counts them ("[k/n]")
    // and shows the time left for all of them.
    void BeginBatch(TJobsAtOnce atOnce);
    // Often while the batch runs: the time left for all the jobs is looked at again (once a second).
    void Tick();

private:
    void Draw();
    void UpdateListTimeLeft();

    bool FTerminal;
    TJobList* FList = nullptr;
    std::string FTimeLeft;
    bool FLineOpen = false;
    TListProgress FListProgress;
    bool FListFollowed = false;
    std::string FListTimeLeft;
    std::map<const TOneFile*, int> FLastPercents;  // the percentage each job's last line showed
    double FLastListLook = -1;
};
