// SPDX-License-Identifier: GPL-3.0-or-later
// What the audio and video edit windows share: one job of the list (its row), Save and Cancel at the
// bottom right, and the end of a save: a refused value is shown (ShowError) and the window stays open;
// a saved job is reported (OnSaved) and the window closes.
#pragma once

#include "jobs/EditSave.h"

#include <QDialog>

#include <functional>

class QPushButton;
class TJobList;

class TJobEditDialog : public QDialog {
    Q_OBJECT
public:
    // "Save": writes into the job and closes; a refused value is shown and the window stays.
    virtual bool BtnOKClick() = 0;

    // The job was saved (the job list repaints).
    std::function<void(int row)> OnSaved;
    // "Save as my target...": the job was saved and its settings are to be kept as an own target.
    std::function<void(int row)> OnSaveAsTarget;
    // A message box; tests replace it.
    std::function<void(const QString& text)> ShowError;

    QPushButton *BtnOK, *BtnCancel, *BtnSaveTarget;

protected:
    // name: the window's object name (the language files' key).
    TJobEditDialog(const char* name, const QString& title, QWidget* parent);
    // A job is loaded and its row still exists.
    bool HasJob() const;
    // The end of BtnOKClick for the job core's answer; returns whether the job was saved.
    bool FinishSave(const TEditSaveResult& result);

    TJobList* FList = nullptr;
    int FRow = -1;
};
