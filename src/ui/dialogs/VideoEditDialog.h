// SPDX-License-Identifier: GPL-3.0-or-later
// The video edit window ("Video Edit"): crop with four handles over a preview, trim with picture-exact
// times, rotation, flips, the watermark, and the output picture settings (norm, frame size, frame rate,
// aspect, encoder, bit rate, tolerance, container). Its preview plays, pauses, steps pictures and
// seeks. Loaded from the job through the job core; Save writes it back there.
#pragma once

#include "ui/dialogs/EditDialog.h"
#include "ui/preview/PreviewPlayer.h"
#include "ui/widgets/ChoiceCombo.h"

#include <QTimer>

#include <functional>
#include <memory>

class QCheckBox;
class QSlider;
class QComboBox;
class QDial;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TCropView;
class TSeekBar;
struct TAppSettings;

class TFrmVideoEdit : public TJobEditDialog {
    Q_OBJECT
public:
    explicit TFrmVideoEdit(TAppSettings& settings, QWidget* parent = nullptr);

    // Fills the controls from the job of row and opens its source in the preview (a DVD job through its
    // title stream). False when the job has no working profile or its source shows no picture: the
    // window is then not to be shown.
    bool Load(TJobList& list, int row);
    // The values the controls hold, as the job core's form record.
    TVideoForm Values() const;
    bool BtnOKClick() override;

    int64_t TrimStart = 0, TrimStop = 0;  // milliseconds of the two time fields

    QLabel *LFileName, *LTime, *LNewDuration, *LRotate;
    TCropView* Preview;
    TSeekBar *SliderPos, *TrimBar;
    QPushButton *BtnPlay, *BtnPause, *BtnPlay2, *BtnPrevFrame, *BtnNextFrame;
    QPushButton *BtnCrop, *BtnTrim, *BtnWatermark;
    QWidget *PanelCrop, *PanelTrim, *PanelWaterMark;
    QSpinBox *CCropLeft, *CCropRight, *CCropTop, *CCropBottom;
    QCheckBox* CTrim;
    QLineEdit *TimeStartEdit, *TimeEndEdit;
    QPushButton *BtnTrimCopyStart, *BtnTrimCopyEnd;
    QCheckBox* CWaterMark;
    QLineEdit* EWaterMark;
    QSpinBox* WaterMarkTransparent;
    QComboBox *CNorm, *CFrameSize, *CFPS, *CAspectRatio, *CVideoEncoder, *CVideoBitRate, *CVideoBitRateTollerance,
        *CVideoPreset;
    QDial* dialRotate;
    QCheckBox *CHFlip, *CVFlip, *CDisableVideo;
    // Constant quality beside the bit rate: the encoder's scale from "smaller file" to "better picture".
    QCheckBox* CConstantQuality;
    QSlider* SQuality;
    QLabel *LQualityValue, *LQualitySmaller, *LQualityBetter;
    // The output size the settings let one say in advance, or that the picture decides it.
    QLabel *LEstimate, *LEstimateByPicture;
    std::unique_ptr<TPreviewPlayer> Player;
    QTimer TimerPosition;

protected:
    void done(int result) override;

private:
    QWidget* BuildPreview();
    QWidget* BuildTabs();
    QWidget* BuildOutput();
    void ShowTab(int tab);
    void CropChange(int side);
    int CropValue(int side) const;
    void TimeEditChange(bool start);
    void ShowNewDuration();
    void CopyPosition(bool start);
    void TimerPositionTimer();
    void SeekTo(double fraction);
    void StopPreview();
    // The quality controls for the encoder chosen; the bit rate controls give way to constant quality.
    void ShowQualityChoice();
    void ShowEstimate();
    TComboFields<TVideoForm> Combos() const;

    TAppSettings& FSettings;
    int64_t FDuration = 0;
    double FRate = 25.0;
    int FWidth = 0, FHeight = 0;
    int FAudioKbps = 0;            // the job's sound bit rate, as the batch will encode it
    int64_t FFitBytes = 0;         // the size the job's target must fit, 0 for none
    QString FStartText, FEndText;  // the fields' last accepted texts
};
