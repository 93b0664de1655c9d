// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's job list files: File > "Save job list...", "Open job list..." and "Check failed
// jobs". The file is the one the program keeps its list in (one JSON object per line, jobs/JobListFile).
#include "ui/windows/MainWindow.h"

#include "jobs/JobList.h"
#include "jobs/JobListFile.h"
#include "ui/windows/Dialogs.h"
#include "ui/windows/JobListPanel.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// Converts a UTF-8 std::string to a QString for the dialogs.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Joins the lines with newlines into one text, so two problems become two lines of a single
// warning.
QString Lines(const std::vector<std::string>& lines)
{
    QStringList text;
    for (const std::string& line : lines)
        text << Q(line);
    return text.join(QLatin1Char('\n'));
}

}  // namespace

bool TFMain::SaveJobList(const QString& path)
{
    try {
        // Any std::exception from building or writing the text is shown as a warning and reported
        // as false, so callers can tell whether the file was written.
        WriteJobListFile(path.toStdString(), JobListText(*FList));
    } catch (const std::exception& e) {
        FDialogs->Warning(this, QApplication::applicationDisplayName(), Q(e.what()));
        return false;
    }
    return true;
}

bool TFMain::OpenJobList(const QString& path)
{
    // Opening is refused during a batch, because the current jobs are removed before the saved
    // ones are restored.
    if (FList->BatchRunning)
        return false;
    std::vector<TSavedJob> jobs;
    try {
        jobs = ReadJobListFile(path.toStdString());
    } catch (const TJobListFileError& e) {
        FDialogs->Warning(this, QApplication::applicationDisplayName(),
                          Q(JobListErrorText(e, FList->Messages, path.toStdString())));
        return false;
    }
    BtnRemoveAllClick();
    // Jobs that could not be restored come back as problem texts; the others are kept and shown,
    // and the problems are listed together afterwards.
    const std::vector<std::string> problems = RestoreJobs(*FList, jobs);
    SyncList();
    ListViewSelectItem();
    RepaintList();
    if (!problems.empty())
        FDialogs->Warning(this, QApplication::applicationDisplayName(), Lines(problems));
    return true;
}

namespace {

QString JobListFilter(const TMessages& messages)
{
    return Q(messages[msgJobListFiles]) + QStringLiteral(" (*.jsonl)");
}

}  // namespace

void TFMain::SaveJobListClick()
{
    QString path = FDialogs->SaveFile(this, DialogTitle("SaveJobList"), QStringLiteral("jobs.jsonl"),
                                      JobListFilter(FList->Messages));
    if (path.isEmpty())
        return;
    // A name typed without any extension gets ".jsonl"; "jobs.txt" is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".jsonl");
    SaveJobList(path);
}

void TFMain::OpenJobListClick()
{
    const QString path = FDialogs->OpenFile(this, DialogTitle("OpenJobList"), JobListFilter(FList->Messages));
    if (!path.isEmpty())
        OpenJobList(path);
}

void TFMain::CheckFailedJobsClick()
{
    FList->CheckFailedJobs();
    RepaintList();
    UpdateControls();
}
