// SPDX-License-Identifier: GPL-3.0-or-later
// The audio edit window: a job loaded, changed with the mouse and keyboard, saved, and converted.
#include "ui/dialogs/AudioEditDialog.h"

#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

// Each test starts with one job on a two-stream clip, and the dialog loaded on row 0 and shown.
// streamChanges records the job's stream on every stream change the dialog reports, so both the
// order and the values of the changes can be checked.
class AudioEdit : public DialogJobs {
protected:
    void SetUp() override
    {
        source = dir.file("two tones.mkv");
        ASSERT_TRUE(MakeTwoToneClip(source, 2));
        Add(source);
        // The stream is read from the list when the callback runs, so each entry is the value the
        // job already holds. Choosing "pol" pushes 1.
        dialog.OnStreamChanged = [this](int row) { streamChanges.push_back(list.GetOneFile(row).AudioStream); };
        dialog.Load(list, 0);
        dialog.show();
        // The window must be exposed before the key and mouse events sent to its widgets take
        // effect.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    std::string source;
    TFrmAudioEdit dialog;
    std::vector<int> streamChanges;
};

TEST_F(AudioEdit, ShowsTheJob)
{
    EXPECT_EQ(dialog.CAudioStreams->count(), 2);
    EXPECT_EQ(dialog.CAudioStreams->itemText(0), "eng");
    EXPECT_EQ(dialog.CAudioStreams->itemText(1), "pol");
    EXPECT_TRUE(dialog.CAudioStreams->isEnabled());
    EXPECT_EQ(dialog.CAudioEncoder->currentText(), "AC3");  // the default target, Matroska Video
    EXPECT_EQ(dialog.CSampleRate->currentText(), "48000");
    // With volume adjustment off the slider stands at 255 and is disabled.
    EXPECT_EQ(dialog.CVolume->value(), 255);
    EXPECT_FALSE(dialog.CAdjustVolume->isChecked());
    EXPECT_FALSE(dialog.CVolume->isEnabled());
    SaveShot(&dialog, "audio-edit");
}

TEST_F(AudioEdit, SavedChoicesAreWhatTheBatchConverts)
{
    ChooseByKeys(dialog.CAudioStreams, "pol");
    EXPECT_EQ(list.GetOneFile(0).AudioStream, 1);  // at once, for the information panel
    EXPECT_EQ(streamChanges, std::vector<int>{1});
    ChooseByKeys(dialog.CAudioEncoder, "AAC");
    ChooseByKeys(dialog.CSampleRate, "32000");
    ChooseByKeys(dialog.CChannel, "mono");
    ChooseByKeys(dialog.CAudioBitRate, "64");
    Click(dialog.CAdjustVolume);
    ASSERT_TRUE(dialog.CVolume->isEnabled());
    dialog.CVolume->setFocus();
    // Five PageDown presses take the slider from 255 to 130, a page step of 25 each: 255 - 5 * 25
    // = 130.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(dialog.CVolume, Qt::Key_PageDown);
    EXPECT_EQ(dialog.CVolume->value(), 130);
    Click(dialog.BtnOK);
    EXPECT_FALSE(dialog.isVisible());

    const TOneFile& job = list.GetOneFile(0);
    EXPECT_EQ(job.AudioStream, 1);
    EXPECT_EQ(job.Volume, 130);
    // Choosing "mono" is stored on the chosen stream's source record, here stream 1.
    EXPECT_EQ(job.Source.Audio[1].Channels, 1);
    // RunBatch fails the test unless every job completes, so the probes below read a finished
    // file.
    RunBatch();

    const std::string out = job.Opcje.OutputFile;
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "a:0"), "aac");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=sample_rate", "a:0"), "32000");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=channels", "a:0"), "1");
    // The sound is decoded at the chosen 32000 Hz. The zero-crossing count tells the kept stream
    // apart: 1000 Hz for "pol", against 440 Hz for "eng".
    std::vector<int16_t> converted = DecodeSound(out, 32000);
    EXPECT_NEAR(ToneFrequency(converted, 32000), 1000, 30);  // the second stream's tone
    // Volume 130 of 255: about half the level of the same stream made mono without a volume change.
    const std::string reference = dir.file("reference.mkv");
    // The reference is the same stream, mono, AAC, at 32000 Hz, with no volume change, so the RMS
    // ratio measures the volume alone: 130 / 255 is about 0.51.
    ASSERT_TRUE(
        testsupport::Ffmpeg({"-i", source, "-map", "0:a:1", "-ac", "1", "-ar", "32000", "-c:a", "aac", reference}));
    EXPECT_NEAR(Rms(converted) / Rms(DecodeSound(reference, 32000)), 0.5, 0.06);
}

// "Level loudness" with a target: saved with the job, shown again, and converted in two passes, the
// second stream levelled (measured here by its loudness against the one not levelled: louder by far).
TEST_F(AudioEdit, LevelLoudnessIsSavedShownAndConverted)
{
    EXPECT_FALSE(dialog.CLevelLoudness->isChecked());
    EXPECT_FALSE(dialog.CLoudnessTarget->isEnabled());
    ChooseByKeys(dialog.CAudioStreams, "pol");
    Click(dialog.CLevelLoudness);
    ASSERT_TRUE(dialog.CLoudnessTarget->isEnabled());
    ChooseByKeys(dialog.CLoudnessTarget, "-14 LUFS");
    Click(dialog.BtnOK);
    EXPECT_FALSE(dialog.isVisible());
    // Loading the row again shows what OK saved into the job.
    dialog.Load(list, 0);
    EXPECT_TRUE(dialog.CLevelLoudness->isChecked());
    EXPECT_EQ(dialog.CLoudnessTarget->currentData().toInt(), -14);

    RunBatch();
    const std::string out = list.GetOneFile(0).Opcje.OutputFile;
    const std::vector<int16_t> converted = DecodeSound(out, 32000);
    EXPECT_NEAR(ToneFrequency(converted, 32000), 1000, 30);  // still the second stream
    const std::string reference = dir.file("reference.mkv");
    // This reference has no sample rate given; DecodeSound resamples it to 32000 Hz for the
    // comparison anyway.
    ASSERT_TRUE(testsupport::Ffmpeg({"-i", source, "-map", "0:a:1", "-ac", "1", "-c:a", "aac", reference}));
    EXPECT_GT(Rms(converted), 1.5 * Rms(DecodeSound(reference, 32000)));
}

TEST_F(AudioEdit, CancelPutsTheStreamBack)
{
    ChooseByKeys(dialog.CAudioStreams, "pol");
    ChooseByKeys(dialog.CSampleRate, "8000");
    // Cancel puts stream 0 back and reports that change as well, so the callback has seen 1, then
    // 0. The sample-rate choice never reaches the profile.
    Click(dialog.BtnCancel);
    const TOneFile& job = list.GetOneFile(0);
    EXPECT_EQ(job.AudioStream, 0);
    EXPECT_EQ(streamChanges, (std::vector<int>{1, 0}));
    EXPECT_EQ(job.Opcje.Profile->SampleRate, 48000);
}

// A source with no audio: the list is empty and disabled, and OK stores -1 as the stream.
TEST_F(AudioEdit, SourceWithoutSound)
{
    testsupport::ClipShape silent;
    silent.audio = false;
    silent.seconds = 1;
    Add(Clip("silent.mp4", silent));
    dialog.Load(list, 1);
    EXPECT_EQ(dialog.CAudioStreams->count(), 0);
    EXPECT_FALSE(dialog.CAudioStreams->isEnabled());
    Click(dialog.BtnOK);
    EXPECT_EQ(list.GetOneFile(1).AudioStream, -1);
}

}  // namespace
