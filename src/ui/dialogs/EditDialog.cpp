// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/EditDialog.h"

#include "jobs/JobList.h"
#include "ui/dialogs/DialogParts.h"

#include <QMessageBox>
#include <QPushButton>

// Only the three buttons are made here; the derived window lays them out with its own controls.
// ShowError defaults to a warning box captioned with the window title.
TJobEditDialog::TJobEditDialog(const char* name, const QString& title, QWidget* parent) : QDialog(parent)
{
    SetEditWindow(this, name, title);
    BtnOK = NamedButton("BtnOK", tr("Save"));
    BtnCancel = NamedButton("BtnCancel", tr("Cancel"));
    BtnSaveTarget = NamedButton("BtnSaveTarget", tr("Save as my target..."));
    BtnOK->setDefault(true);
    ShowError = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSaveTarget, &QPushButton::clicked, this, [this] {
        // The row is taken before the save runs, and OnSaveAsTarget is called only when the save
        // succeeded and a handler is set.
        const int row = FRow;
        if (BtnOKClick() && OnSaveAsTarget)
            OnSaveAsTarget(row);
    });
}

bool TJobEditDialog::HasJob() const
{
    // A null list, a negative row or a row at or past the list's end all count as no job.
    return FList && FRow >= 0 && FRow < FList->Count();
}

bool TJobEditDialog::FinishSave(const TEditSaveResult& result)
{
    // A refusal with an empty message keeps the window open without any box.
    if (!result.Saved) {
        if (!result.Message.empty())
            ShowError(QString::fromStdString(result.Message));
        return false;
    }
    if (OnSaved)
        OnSaved(FRow);
    accept();
    return true;
}
