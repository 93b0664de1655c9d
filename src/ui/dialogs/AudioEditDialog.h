// SPDX-License-Identifier: GPL-3.0-or-later
// The audio edit window ("Audio Edit"): source stream, sample rate, encoder, channels, bit rate, volume
// and no sound for one job. Loaded from the job through the job core; Save writes it back there.
#pragma once

#include "ui/dialogs/EditDialog.h"
#include "ui/widgets/ChoiceCombo.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

class TFrmAudioEdit : public TJobEditDialog {
    Q_OBJECT
public:
    explicit TFrmAudioEdit(QWidget* parent = nullptr);

    // Fills the controls from the job of row (nothing when the job has no working profile).
    void Load(TJobList& list, int row);
    // The values the controls hold, as the job core's form record.
    TAudioForm Values() const;

    bool BtnOKClick() override;
    // The chosen stream changed (the information panel of the job shows it at once).
    std::function<void(int row)> OnStreamChanged;

    QComboBox *CAudioStreams, *CSampleRate, *CAudioEncoder, *CChannel, *CAudioBitRate;
    QCheckBox *CAdjustVolume, *CDisableAudio;
    // "Level loudness" to one of the offered targets, measured and applied in two passes.
    QCheckBox* CLevelLoudness;
    QComboBox* CLoudnessTarget;
    QSlider* CVolume;
    QLabel* LVolumeValue;

protected:
    void reject() override;

private:
    void CAudioStreamsChange(int index);
    void ShowVolume();
    TComboFields<TAudioForm> Combos() const;

    int FLoadedStream = 0;  // the job's stream when loaded; Cancel puts it back
    bool FLoading = false;
};
