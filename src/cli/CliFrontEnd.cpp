// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliFrontEnd.h"

#include "jobs/JobList.h"
#include "jobs/OutputNaming.h"

#include <QCoreApplication>

#include <filesystem>
#include <iostream>

void TCliFrontEnd::FinishLine()
{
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
    chosen = std::filesystem::absolute(suggestion).string();
    return true;
}

bool TCliFrontEnd::FolderDialog(std::string& chosen)
{
    chosen = CDFolder.empty() ? std::filesystem::current_path().string() : CDFolder;
    return true;
}

void TCliFrontEnd::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void TCliFrontEnd::SetTimeLeft(const std::string& text, bool visible)
{
    if (text != FTimeLeft) {
        FTimeLeft = text;
        if (FTerminal)
            Draw();
    }
}

void TCliFrontEnd::RepaintList()
{
    Draw();
}

void TCliFrontEnd::Draw()
{
    if (!FList)
        return;
    int row = -1;
    if (!FList->CombinesJobs()) {
        // One job converts at a time: the current one.
        const int current = FList->CurrentJob >= 0 ? FList->GetListaPoz(FList->CurrentJob) : -1;
        if (current >= 0 && FList->GetOneFile(current).Converting)
            row = current;
    } else {
        for (int i = 0; i < FList->Count(); ++i)
            if (FList->GetOneFile(i).Converting) {
                const TOneFile& j = FList->GetOneFile(i);
                // In a join the row being copied is the current part; otherwise the first converting row.
                if (row < 0 || (j.Progress > 0 && j.Progress < 100))
                    row = i;
            }
    }
    if (row < 0)
        return;
    const TOneFile& job = FList->GetOneFile(row);
    int percent = job.Progress;
    if (FTerminal) {
        constexpr int kWidth = 30;
        int filled = percent * kWidth / 100;
        std::cerr << "\r" << FileNameOnly(job.FileName) << " [" << std::string(size_t(filled), '#')
                  << std::string(size_t(kWidth - filled), ' ') << "] " << percent << "% " << FTimeLeft << "\x1b[K"
                  << std::flush;
        FLineOpen = true;
    } else if (row != FLastRow || percent != FLastPercent) {
        std::cerr << "progress: " << job.FileName << " " << percent << "%\n";
    }
    FLastRow = row;
    FLastPercent = percent;
}

void TCliFrontEnd::InfoLoaded(int row, bool)
{
    if (!FList || row < 0 || row >= FList->Count())
        return;
    FinishLine();
    const TOneFile& job = FList->GetOneFile(row);
    if (PrintOutputs && job.State == TJobState::Done)
        std::cout << job.Opcje.OutputFile << "\n" << std::flush;
}
