// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliFrontEnd.h"

#include "jobs/JobList.h"
#include "batch/ConversionProgress.h"
#include "jobs/OutputNaming.h"
#include "texts/Messages.h"

#include <QCoreApplication>

#include <filesystem>
#include <iostream>

void TCliFrontEnd::FinishLine()
{
    // Only a terminal's bar leaves a line open; this newline ends it before any other text goes to
    // standard error.
    if (FLineOpen) {
        std::cerr << "\n";
        FLineOpen = false;
    }
}

void TCliFrontEnd::ShowMessage(const std::string& text)
{
    FinishLine();
    std::cerr << text << "\n";
}

void TCliFrontEnd::ShowWarning(const std::string& text)
{
    FinishLine();
    std::cerr << "error: " << text << "\n";
}

// alwaysGoOn is left as it is. Every failure is written and answered GoOn.
TAfterFailure TCliFrontEnd::AskAfterFailure(const std::string& message, bool&)
{
    ShowWarning(message);
    return TAfterFailure::GoOn;
}

TExistingOutput TCliFrontEnd::AskExistingOutput(const std::string& output, const std::string&, bool&)
{
    if (Overwrite)
        return TExistingOutput::Replace;
    ShowWarning(output + " already exists (--overwrite replaces it)");
    // The job is skipped, not failed.
    RefusedOutputs.push_back(output);
    return TExistingOutput::Skip;
}

void TCliFrontEnd::Log(const std::string& line)
{
    FinishLine();
    std::cerr << "log: " << line << "\n";
}

bool TCliFrontEnd::SaveDialog(const std::string& suggestion, const std::string&, const std::string&,
                              std::string& chosen)
{
    // No question is asked: the suggestion becomes the answer, made absolute against the current
    // folder.
    chosen = std::filesystem::absolute(suggestion).string();
    return true;
}

bool TCliFrontEnd::FolderDialog(std::string& chosen)
{
    // CDFolder is set from --output-dir for an audio-CD batch.
    chosen = CDFolder.empty() ? std::filesystem::current_path().string() : CDFolder;
    return true;
}

void TCliFrontEnd::ProcessPendingEvents()
{
    // Lets queued Qt events run when the job core asks for it in the middle of its work.
    QCoreApplication::processEvents();
}

void TCliFrontEnd::SetTimeLeft(const std::string& text, bool visible)
{
    // Redrawn only when the text changes and only on a terminal. Plain progress lines never show
    // this per-job time.
    if (text != FTimeLeft) {
        FTimeLeft = text;
        if (FTerminal)
            Draw();
    }
}

void TCliFrontEnd::RepaintList()
{
    UpdateListTimeLeft();
    Draw();
}

void TCliFrontEnd::BeginBatch(TJobsAtOnce atOnce)
{
    if (!FList)
        return;
    // The list's progress starts from the steady clock now. FLastListLook = -1 makes the next Tick
    // look at once.
    FListProgress.Begin(*FList, atOnce, SteadySeconds());
    FListFollowed = true;
    FListTimeLeft.clear();
    FLastListLook = -1;
}

void TCliFrontEnd::Tick()
{
    const double now = SteadySeconds();
    // Limits the look to once a second, although RunUntilEnded calls Tick every 50 ms.
    if (FLastListLook >= 0 && now - FLastListLook < 1)
        return;
    FLastListLook = now;
    const std::string before = FListTimeLeft;
    UpdateListTimeLeft();
    if (FListTimeLeft != before) {
        // On a terminal the estimate is part of the redrawn bar. Otherwise a line is written only
        // when the text has changed and the batch is followed.
        if (FTerminal)
            Draw();
        else if (FListFollowed)
            std::cerr << "time left: " << FListProgress.CountText() << " " << FListTimeLeft << "\n";
    }
}

void TCliFrontEnd::UpdateListTimeLeft()
{
    // Nothing is estimated without a list or before BeginBatch.
    if (!FList || !FListFollowed)
        return;
    FListProgress.Update(*FList, SteadySeconds());
    FListTimeLeft = ListTimeLeftText(FList->Messages[msgListTimeLeft], FListProgress.Estimate());
}

void TCliFrontEnd::Draw()
{
    if (!FList)
        return;
    std::vector<int> rows;
    // GetListaPoz maps CurrentJob to its row; -1 stands for no current job.
    const int current = FList->CurrentJob >= 0 ? FList->GetListaPoz(FList->CurrentJob) : -1;
    if (!FList->CombinesJobs() && current >= 0) {
        // One job converts at a time: the current one.
        if (FList->GetOneFile(current).Converting)
            rows.push_back(current);
    } else {
        // Several jobs at once (no current one), or the parts of a join.
        for (int i = 0; i < FList->Count(); ++i)
            if (FList->GetOneFile(i).Converting)
                rows.push_back(i);
    }
    if (rows.empty())
        return;
    // In a join the row being copied is the current part; otherwise the first converting row.
    int row = rows.front();
    for (int i : rows) {
        const TOneFile& j = FList->GetOneFile(i);
        if (j.Progress > 0 && j.Progress < 100) {
            row = i;
            break;
        }
    }
    // A join draws only that one part, so its line has the single-file bar.
    if (FList->CombinesJobs())
        rows = {row};
    const TOneFile& job = FList->GetOneFile(row);
    int percent = job.Progress;
    const std::string count = FListFollowed ? FListProgress.CountText() + " " : "";
    if (FTerminal) {
        // "\r" returns to the start of the line, so each draw overwrites the one before.
        std::cerr << "\r" << count;
        if (rows.size() == 1) {
            constexpr int kWidth = 30;
            // Example: 45 percent fills 45 * 30 / 100 = 13 of the 30 cells and leaves 17 blanks.
            int filled = percent * kWidth / 100;
            std::cerr << FileNameOnly(job.FileName) << " [" << std::string(size_t(filled), '#')
                      << std::string(size_t(kWidth - filled), ' ') << "] " << percent << "% " << FTimeLeft;
        } else {
            // Several jobs at once: each with its percentage.
            for (size_t i = 0; i < rows.size(); ++i) {
                const TOneFile& j = FList->GetOneFile(rows[i]);
                std::cerr << (i ? " | " : "") << FileNameOnly(j.FileName) << " " << j.Progress << "%";
            }
        }
        if (FListFollowed)
            std::cerr << " " << FListTimeLeft;
        // ESC [K clears whatever is left of a longer earlier line. The line stays open until
        // FinishLine.
        std::cerr << "\x1b[K" << std::flush;
        FLineOpen = true;
    } else {
        for (int i : rows) {
            const TOneFile& j = FList->GetOneFile(i);
            // Keyed by the job's address, so a line is written only when that job's percentage
            // differs from its last line.
            auto last = FLastPercents.find(&j);
            if (last == FLastPercents.end() || last->second != j.Progress)
                std::cerr << "progress: " << count << j.FileName << " " << j.Progress << "%\n";
            FLastPercents[&j] = j.Progress;
        }
    }
}

void TCliFrontEnd::InfoLoaded(int row, bool)
{
    UpdateListTimeLeft();
    if (!FList || row < 0 || row >= FList->Count())
        return;
    FinishLine();
    const TOneFile& job = FList->GetOneFile(row);
    // Only output paths go to standard output, one per completed job, so scripts can read them
    // apart from the messages on standard error.
    if (PrintOutputs && job.State == TJobState::Done)
        std::cout << job.Opcje.OutputFile << "\n" << std::flush;
}
