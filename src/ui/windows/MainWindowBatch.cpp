// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of a batch: the Convert/Join button, the action list, the row links, and what
// the batch driver shows through the front end (time left, the preview made ready for a job, the info
// window, sounds).
#include "ui/windows/MainWindow.h"

#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/PreviewController.h"
#include "ui/windows/SoundPlayer.h"

#include <QLabel>

void TFMain::BtnStartConvertClick()
{
    if (FList->BatchRunning)
        return;
    FDriver->StartConversion();
    SyncList();
    RepaintList();
}

void TFMain::CJoinChange(int index)
{
    FDriver->SetAction(index);
}

void TFMain::BtnConvLinkClick(int row)
{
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
