// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of a batch: the Convert/Join button, the action list, the row links, and what
// the batch driver shows through the front end (time left, the preview made ready for a job, the info
// window, sounds).
#include "ui/windows/MainWindow.h"

#include "base/FreedMemory.h"
#include "batch/BatchDriver.h"
#include "batch/ConversionProgress.h"
#include "batch/QtMainThread.h"
#include "texts/Messages.h"
#include "jobs/JobList.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/PreviewController.h"
#include "ui/windows/QtFrontEnd.h"
#include "ui/windows/SoundPlayer.h"

#include <QLabel>

#include <algorithm>

void TFMain::BtnStartConvertClick()
{
    if (BatchRunning())
        return;
    const TJobsAtOnce atOnce{FSettings.ConversionsAtOnce};
    FParallelBatch = !FList->CombinesJobs() && atOnce.MostLanes() > 1;
    FListProgress.Begin(*FList, atOnce, SteadySeconds());
    FLListLeftTime->clear();
    FTimerListLeft.start();
    if (FParallelBatch) {
        // Each job in a lane of its own; the window's engine and driver stay idle.
        FParallel = std::make_unique<TParallelBatch>(*FList, *FCatalogue, *FFront, FSettings, *FRenderer, atOnce,
                                                     QtMainThreadInvoker());
        FParallel->OnBatchEnded = [this] { BatchEnded(); };
        FParallel->Start();
    } else {
        FDriverOutcomesBefore = FDriver->Outcomes().size();
        FDriver->StartConversion();
    }
    SyncList();
    RepaintList();
}

bool TFMain::BatchRunning() const
{
    return FList->BatchRunning || (FParallel && FParallel->Running());
}

std::vector<TBatchDriver::TOutcome> TFMain::BatchOutcomes() const
{
    if (FParallelBatch)
        return FParallel ? FParallel->Outcomes() : std::vector<TBatchDriver::TOutcome>{};
    const auto& all = FDriver->Outcomes();
    return {all.begin() + long(std::min(FDriverOutcomesBefore, all.size())), all.end()};
}

void TFMain::BatchEnded()
{
    UpdateControls();
    // The batch's decoders, encoders and pictures are gone: their memory goes back to the system.
    GiveBackFreedMemory();
    FTimerListLeft.stop();
    FLListLeftTime->hide();
    int done = 0, failed = 0;
    for (const TBatchDriver::TOutcome& outcome : BatchOutcomes()) {
        done += outcome.Completed;
        failed += !outcome.Completed && !outcome.Stopped && !outcome.Skipped;
    }
    switch (FSettings.WhenDone) {
    case TWhenDone::Nothing:
        break;
    case TWhenDone::Notify: {
        const TBatchEndNotice notice = BatchEndNotice(FList->Messages, done, failed);
        if (FOptions.Notify)
            FOptions.Notify(notice);
        else
            SendDesktopNotice(notice);
        break;
    }
    case TWhenDone::Quit:
        // From the event loop: the batch's last calls return first.
        QTimer::singleShot(0, this, [this] { close(); });
        break;
    }
}

void TFMain::UpdateListTimeLeft()
{
    if (!BatchRunning())
        return;
    FListProgress.Update(*FList, SteadySeconds());
    const std::string text =
        FListProgress.CountText() + " " + ListTimeLeftText(FList->Messages[msgListTimeLeft], FListProgress.Estimate());
    FLListLeftTime->setText(QString::fromStdString(text));
    FLListLeftTime->setVisible(true);
}

void TFMain::CJoinChange(int index)
{
    FDriver->SetAction(index);
}

void TFMain::BtnConvLinkClick(int row)
{
    // The row's Stop link stops its own job; the other jobs at once go on.
    if (FParallel && FParallel->Running() && row >= 0 && row < FList->Count() && FList->GetOneFile(row).Converting)
        FParallel->StopJob(row);
    else
        FDriver->StopJobOrShowInfo(row);
    RepaintList();
}

void TFMain::SetTimeLeft(const QString& text, bool visible)
{
    FLLeftTime->setText(text);
    FLLeftTime->setVisible(visible);
}

void TFMain::PrepareForJob()
{
    FPreview->PrepareForJob();
    FList->PreviewStopped = true;
}

void TFMain::InfoLoaded(int row, bool show)
{
    if (row < 0 || row >= FList->Count())
        return;
    FInfo->WczytajFormInfo(FList->GetOneFile(row));
    const TRowView view = FList->DrawRow(row);
    FInfo->ShowState(QString::fromStdString(view.StateText), QString::fromStdString(view.StateTip));
    if (show) {
        FInfo->show();
        FInfo->raise();
        FInfo->activateWindow();
    }
    RepaintList();
}

void TFMain::PlaySound(const std::string& name)
{
    FSounds->Play(name);
}
