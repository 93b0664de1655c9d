// SPDX-License-Identifier: GPL-3.0-or-later
// The audio edit window ("Audio Edit"): source stream, sample rate, encoder, channels, bit rate, volume
// and no sound for one job. Loaded from the job through the job core; Save writes it back there.
#pragma once

#include "jobs/EditSave.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TJobList;

class TFrmAudioEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAudioEdit(QWidget* parent = nullptr);

    // Fills the controls from the job of row (nothing when the job has no working profile).
    void Load(TJobList& list, int row);
    // The values the controls hold, as the job core's form record.
    TAudioForm Values() const;

    // "Save": writes into the job and closes; a refused value is shown and the window stays.
    bool BtnOKClick();
    // The chosen stream changed (the information panel of the job shows it at once).
    std::function<void(int row)> OnStreamChanged;
    // The job was saved (the job list repaints).
    std::function<void(int row)> OnSaved;
    // A message box; tests replace it.
    std::function<void(const QString& text)> ShowError;

    QComboBox *CAudioStreams, *CSampleRate, *CAudioEncoder, *CChannel, *CAudioBitRate;
    QCheckBox *CAdjustVolume, *CDisableAudio;
    QSlider* CVolume;
    QLabel* LVolumeValue;
    QPushButton *BtnOK, *BtnCancel;

protected:
    void reject() override;

private:
    void CAudioStreamsChange(int index);
    void ShowVolume();

    TJobList* FList = nullptr;
    int FRow = -1;
    int FLoadedStream = 0;  // the job's stream when loaded; Cancel puts it back
    bool FLoading = false;
};
