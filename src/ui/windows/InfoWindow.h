// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion info window: a job's source beside its converted output ("Before" and "After"), audio
// and video properties and the two file sizes; above them the job's state and, for a failed job or one
// whose source was damaged, why.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
struct TOneFile;

class TFormInfo : public QDialog {
public:
    explicit TFormInfo(QWidget* parent = nullptr);
    // Loads the texts of a job.
    void WczytajFormInfo(const TOneFile& job);
    // The job's state (LStateText) and why it failed or what was damaged (LReason, hidden when empty).
    void ShowState(const QString& state, const QString& why);
    // The label of that objectName (tests and translation read them).
    QLabel* Label(const char* name) const;
    // What a DVD job's source is called ("DVD Device" in English), set with the language.
    std::string DvdDevice = "DVD Device";

private:
    QLabel* AddLabel(const char* name, const QString& text);
};
