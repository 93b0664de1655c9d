// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/QtFrontEnd.h"

#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "jobs/OutputNaming.h"
#include "ui/windows/Dialogs.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/PreviewController.h"

#include <QApplication>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

// "Matroska|*.mkv;*.mka|All|*.*" becomes "Matroska (*.mkv *.mka);;All (*.*)".
QString QtFilter(const std::string& filter)
{
    // Pairs of "name|patterns" separated by "|".
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    // A trailing name without patterns fails the i + 1 test and is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

void TQtFrontEnd::ShowMessage(const std::string& text)
{
    FWindow.Dialogs().Information(&FWindow, QApplication::applicationDisplayName(), Q(text));
}

void TQtFrontEnd::ShowWarning(const std::string& text)
{
    FWindow.Dialogs().Warning(&FWindow, QApplication::applicationDisplayName(), Q(text));
}

TAfterFailure TQtFrontEnd::AskAfterFailure(const std::string& message, bool& alwaysGoOn)
{
    const TMessages& m = FWindow.List().Messages;
    const int chosen =
        FWindow.Dialogs().Choice(&FWindow, QApplication::applicationDisplayName(), Q(message),
                                 {Q(m[msgGoOn]), Q(m[msgStopBatch])}, 0, Q(m[msgAlwaysGoOn]), alwaysGoOn);
    // Only the first button continues. Every other result stops the batch.
    return chosen == 0 ? TAfterFailure::GoOn : TAfterFailure::StopBatch;
}

void TQtFrontEnd::ShowFailedJobs(const std::vector<TFailedJob>& failed)
{
    QString text = Q(FWindow.List().Messages[msgFailedJobs]);
    // Each failed job adds a blank line, then its source, then its reason on the next line.
    for (const TFailedJob& job : failed)
        text += QStringLiteral("\n\n") + Q(job.Source) + QStringLiteral("\n") + Q(job.Reason);
    ShowWarning(text.toStdString());
}

TExistingOutput TQtFrontEnd::AskExistingOutput(const std::string& output, const std::string& freeName,
                                               bool& forAllTheRest)
{
    const TMessages& m = FWindow.List().Messages;
    const QString text = Q(m[msgOutputExists]) + QStringLiteral("\n") + Q(output);
    const int chosen = FWindow.Dialogs().Choice(
        &FWindow, QApplication::applicationDisplayName(), text,
        {Q(m[msgReplace]), Q(m[msgKeepBoth]) + QStringLiteral(" (") + Q(FileNameOnly(freeName)) + QLatin1Char(')'),
         Q(m[msgSkip])},
        1, Q(m[msgForAllTheRest]), forAllTheRest);  // Enter keeps both: nothing is lost by a hasty key
    switch (chosen) {
    case 0:
        return TExistingOutput::Replace;
    case 1:
        return TExistingOutput::KeepBoth;
    default:
        return TExistingOutput::Skip;  // skipped, or the box closed: nothing is replaced
    }
}

bool TQtFrontEnd::SaveDialog(const std::string& suggestion, const std::string& filter, const std::string&,
                             std::string& chosen)
{
    QString name =
        FWindow.Dialogs().SaveFile(&FWindow, FWindow.DialogTitle("SaveDialog"), Q(suggestion), QtFilter(filter));
    // An empty name means the dialog was cancelled, and chosen is left as it was.
    if (name.isEmpty())
        return false;
    chosen = name.toStdString();
    return true;
}

bool TQtFrontEnd::FolderDialog(std::string& chosen)
{
    QString folder = FWindow.Dialogs().Folder(&FWindow, FWindow.DialogTitle("FolderDialog"));
    // An empty result means no folder was chosen, and chosen is left as it was.
    if (folder.isEmpty())
        return false;
    chosen = folder.toStdString();
    return true;
}

void TQtFrontEnd::ProcessPendingEvents()
{
    // Called between the files of a long add: handling the window's events (and drawing the new rows)
    // every few milliseconds keeps it answering without drawing it again for every file.
    if (FEventsHandled.isValid() && FEventsHandled.elapsed() < kEventsEveryMs)
        return;
    // The list is synced before processEvents so the rows added since the last call are there when
    // the window draws.
    FWindow.SyncList();
    QApplication::processEvents();
    // The timer restarts after the handling, so the interval counts from its end.
    FEventsHandled.start();
}

void TQtFrontEnd::PlaySound(const std::string& name)
{
    FWindow.PlaySound(name);
}

void TQtFrontEnd::RepaintList()
{
    FWindow.SyncList();
    FWindow.RepaintList();
}

void TQtFrontEnd::ApplyControls(const TControlState& state)
{
    FWindow.ApplyControls(state);
}

void TQtFrontEnd::SetTimeLeft(const std::string& text, bool visible)
{
    FWindow.SetTimeLeft(Q(text), visible);
}

void TQtFrontEnd::SetPositionText(const std::string& text)
{
    // The position text is shown with the driver's done and total milliseconds.
    FWindow.Preview().ShowBatchPosition(Q(text), FWindow.Driver().DoneMs, FWindow.Driver().TotalMs);
}

void TQtFrontEnd::PrepareForJob()
{
    FWindow.PrepareForJob();
}

void TQtFrontEnd::SetPreviewVisible(bool visible)
{
    FWindow.Preview().SetContentVisible(visible);
}

void TQtFrontEnd::ShowPreviewFrame(const QImage& picture, double pixelAspect)
{
    FWindow.Preview().ShowFrame(picture, pixelAspect);
}

void TQtFrontEnd::InfoLoaded(int row, bool show)
{
    FWindow.InfoLoaded(row, show);
}

void TQtFrontEnd::Log(const std::string& line)
{
    qInfo("%s", line.c_str());
}

void TQtFrontEnd::ShowJobNotice(int, const std::string& notice)
{
    // The notice is only logged and the list repainted. No dialog is shown.
    Log(notice);
    RepaintList();
}
