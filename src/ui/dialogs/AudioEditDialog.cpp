// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/AudioEditDialog.h"

#include "jobs/JobList.h"
#include "profiles/ExtraTargets.h"
#include "ui/dialogs/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

TFrmAudioEdit::TFrmAudioEdit(QWidget* parent) : TJobEditDialog("FrmAudioEdit", tr("Audio Edit"), parent)
{
    CAudioStreams = Named(new QComboBox, "CAudioStreams");
    CSampleRate = Named(new QComboBox, "CSampleRate");
    CAudioEncoder = Named(new QComboBox, "CAudioEncoder");
    CChannel = Named(new QComboBox, "CChannel");
    CAudioBitRate = Named(new QComboBox, "CAudioBitRate");
    CAdjustVolume = Named(new QCheckBox(tr("Adjust Volume")), "CAdjustVolume");
    CVolume = Named(new QSlider(Qt::Horizontal), "CVolume");
    // The volume scale runs from 0 to 255 in steps of 25, and ShowVolume shows it as a percentage
    // of 255: 255 shows as 100 %, and 128 shows as 128*100/255 = 50 %.
    CVolume->setRange(0, 255);
    CVolume->setSingleStep(25);
    CVolume->setPageStep(25);
    CVolume->setTickInterval(25);
    CVolume->setTickPosition(QSlider::TicksBelow);
    CVolume->setValue(255);
    LVolumeValue = Named(new QLabel, "LVolumeValue");
    // The label reserves the width of "100 %" plus 4 pixels. That way the slider keeps its length
    // while the text grows from one digit to three.
    LVolumeValue->setMinimumWidth(LVolumeValue->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
    CDisableAudio = Named(new QCheckBox(tr("Disable Audio")), "CDisableAudio");
    CLevelLoudness = Named(new QCheckBox(tr("Level loudness")), "CLevelLoudness");
    CLoudnessTarget = Named(new QComboBox, "CLoudnessTarget");
    // Each entry shows "<n> LUFS" and carries n as its item data. Load finds the entry with
    // findData and Values reads currentData, so the number, not the text, is what reaches the job.
    for (int lufs : kLoudnessTargets)
        CLoudnessTarget->addItem(QStringLiteral("%1 LUFS").arg(lufs), lufs);

    auto* form = new QFormLayout;
    form->addRow(NamedLabel("LAudioStreams", tr("Stream:")), CAudioStreams);
    form->addRow(NamedLabel("LSampleRate", tr("Sample Rate:")), CSampleRate);
    form->addRow(NamedLabel("LAudioEncoder", tr("Encoder:")), CAudioEncoder);
    form->addRow(NamedLabel("LChannel", tr("Channel:")), CChannel);
    form->addRow(NamedLabel("LAudioBitRate", tr("Bit Rate:")), CAudioBitRate);
    auto* volume = new QHBoxLayout;
    volume->addWidget(CVolume, 1);
    volume->addWidget(LVolumeValue);
    form->addRow(CAdjustVolume, volume);
    auto* loudness = new QHBoxLayout;
    loudness->addWidget(CLoudnessTarget);
    loudness->addWidget(NamedLabel("LLoudnessUses", tr("-23 broadcast, -16 podcasts, -14 streaming")), 1);
    form->addRow(CLevelLoudness, loudness);
    form->addRow(CDisableAudio);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(ButtonRow({BtnSaveTarget, BtnOK, BtnCancel}));
    setMinimumWidth(380);

    // A new stream choice is written into the job at once by CAudioStreamsChange; reject puts the
    // loaded stream back when the window is cancelled.
    connect(CAudioStreams, &QComboBox::currentIndexChanged, this, &TFrmAudioEdit::CAudioStreamsChange);
    connect(CVolume, &QSlider::valueChanged, this, &TFrmAudioEdit::ShowVolume);
    connect(CAdjustVolume, &QCheckBox::toggled, this, &TFrmAudioEdit::ShowVolume);
    // The target list follows the checkbox. It starts disabled because the checkbox starts
    // unchecked and toggled only fires on a change.
    connect(CLevelLoudness, &QCheckBox::toggled, CLoudnessTarget, &QWidget::setEnabled);
    CLoudnessTarget->setEnabled(false);
    // This brings the slider and label in line with the starting state: the box is unchecked, so
    // the slider is disabled and the label reads "100 %".
    ShowVolume();
}

void TFrmAudioEdit::Load(TJobList& list, int row)
{
    FList = &list;
    FRow = row;
    const TOneFile& job = list.GetOneFile(row);
    // When the job cannot be loaded into the forms, the controls keep whatever they held before,
    // though FList and FRow already point at the new row.
    TEditForms forms = WczytajDoFormy(job);
    if (!forms.Loaded)
        return;
    // FLoading stops CAudioStreamsChange from writing to the job while FillCombos moves the stream
    // list's index.
    FLoading = true;
    const TAudioForm& a = forms.Audio;
    CAdjustVolume->setChecked(a.AdjustVolume);
    CVolume->setValue(a.Volume);
    CDisableAudio->setChecked(a.DisableAudio);
    FillCombos(Combos(), a);
    // A loudness of 0 means off; any other value is the target in LUFS.
    CLevelLoudness->setChecked(a.Loudness != 0);
    CLoudnessTarget->setEnabled(a.Loudness != 0);
    const int target = CLoudnessTarget->findData(a.Loudness);
    // A stored target that is not among the offered ones falls back to the first entry.
    CLoudnessTarget->setCurrentIndex(target >= 0 ? target : 0);
    CAudioStreams->setEnabled(a.AudioStreamsEnabled);
    // This is the stream reject restores on Cancel.
    FLoadedStream = job.AudioStream;
    FLoading = false;
    // This is called again because setValue and setChecked emit nothing when the value is
    // unchanged, so the label would otherwise keep its old text.
    ShowVolume();
}

TComboFields<TAudioForm> TFrmAudioEdit::Combos() const
{
    // FillCombos and ReadCombos both use this one list, so each combo is loaded from and read back
    // into the same field of the record.
    return {{CSampleRate, &TAudioForm::SampleRate},
            {CAudioEncoder, &TAudioForm::AudioEncoder},
            {CChannel, &TAudioForm::Channel},
            {CAudioBitRate, &TAudioForm::AudioBitRate},
            {CAudioStreams, &TAudioForm::AudioStreams}};
}

TAudioForm TFrmAudioEdit::Values() const
{
    TAudioForm a;
    a.AdjustVolume = CAdjustVolume->isChecked();
    a.Volume = CVolume->value();
    a.DisableAudio = CDisableAudio->isChecked();
    ReadCombos(Combos(), a);
    // An unchecked box gives 0, which is the value Load reads as off.
    a.Loudness = CLevelLoudness->isChecked() ? CLoudnessTarget->currentData().toInt() : 0;
    a.AudioStreamsEnabled = CAudioStreams->isEnabled();
    return a;
}

bool TFrmAudioEdit::BtnOKClick()
{
    if (!HasJob())
        return false;
    // On success the saved stream becomes the one Cancel returns to, so cancelling afterwards does
    // not undo a saved choice.
    TEditSaveResult result = SaveAudioEdit(*FList, FRow, Values());
    if (result.Saved)
        FLoadedStream = FList->GetOneFile(FRow).AudioStream;
    return FinishSave(result);
}

void TFrmAudioEdit::reject()
{
    // Cancel leaves the job as it was: the stream chosen while the window was open goes back.
    if (HasJob()) {
        TOneFile& job = FList->GetOneFile(FRow);
        // OnStreamChanged is called only when the stream really differs, so the job's information
        // panel is not redrawn for nothing.
        if (job.AudioStream != FLoadedStream) {
            job.AudioStream = FLoadedStream;
            if (OnStreamChanged)
                OnStreamChanged(FRow);
        }
    }
    QDialog::reject();
}

void TFrmAudioEdit::CAudioStreamsChange(int index)
{
    // An index of -1 comes when the combo is cleared or emptied, and must not be stored as a
    // stream.
    if (FLoading || !HasJob() || index < 0)
        return;
    FList->GetOneFile(FRow).AudioStream = index;
    if (OnStreamChanged)
        OnStreamChanged(FRow);
}

void TFrmAudioEdit::ShowVolume()
{
    CVolume->setEnabled(CAdjustVolume->isChecked());
    // Integer division truncates: a value of 25 shows as 25*100/255 = 9 %.
    LVolumeValue->setText(QStringLiteral("%1 %").arg(CVolume->value() * 100 / 255));
}
