// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of a batch: the Convert/Join button, the action list, the row links, and what
// the batch driver shows through the front end (time left, position, converted frames, info window).
#include "ui/windows/MainWindow.h"

#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/PreviewPanel.h"
#include "ui/windows/SoundPlayer.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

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

void TFMain::SetPositionText(const QString& text)
{
    FLabelPos->setText(text);
    if (FDriver->TotalMs > 0)
        FSliderPos->setValue(static_cast<int>(FDriver->DoneMs * FSliderPos->maximum() / FDriver->TotalMs));
}

void TFMain::PrepareForJob()
{
    Button("BtnPause")->hide();
    Button("BtnPlay")->show();
    FSliderPos->setValue(0);
    FSliderPos->setEnabled(false);
    StopPreview();
    FPreview->ClearFrame();
    FPreview->SetContentVisible(false);
}

void TFMain::SetPreviewVisible(bool visible)
{
    FPreview->SetContentVisible(visible);
    if (!visible) {
        FPreview->ClearFrame();
        FSliderPos->setValue(FSliderPos->maximum());
    }
}

void TFMain::ShowPreviewFrame(const QImage& picture)
{
    FPreview->ShowFrame(picture);
}

void TFMain::InfoLoaded(int row, bool show)
{
    if (row < 0 || row >= FList->Count())
        return;
    FInfo->WczytajFormInfo(FList->GetOneFile(row));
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
