// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/EditSave.h"

#include "jobs/JobList.h"
#include "jobs/OutputChoice.h"
#include "profiles/AVProfile.h"
#include "profiles/ExtraTargets.h"
#include "profiles/ProfileCatalogue.h"

#include <gtest/gtest.h>

// Each case parses the typed text, clamps it to the clip's length and frame rate, and then checks
// the text the field shows and the milliseconds it stands for. Pictures count from 1, so at 25 fps
// "00:00:10.25" is 10000 + (25 − 1) × 40 = 10960 ms. At 29.97 fps "00:00:02.30" is 2000 + 29 ×
// 1000 / 29.97 ≈ 2967.6, kept as 2967. A picture number above the rate is cut to the last picture,
// so ".40" becomes ".25" and gives 1960 ms. A time past the length becomes the length's second
// with picture 1.
TEST(EditSave, FrameTimeFields)
{
    // One case: the typed text, the clip length in ms, the frame rate, the text expected after
    // clamping, and the expected milliseconds.
    struct Case {
        const char* text;
        int64_t lengthMs;
        double rate;
        const char* shown;  // after the field's rule
        int64_t ms;
    };
    const Case cases[] = {
        {"00:00:10.01", 60000, 25, "00:00:10.01", 10000},   {"00:00:10.25", 60000, 25, "00:00:10.25", 10960},
        {"00:01:06.01", 65000, 25, "00:01:05.01", 65000},  // later than the length: the length
        {"00:01:05.02", 65000, 25, "00:01:05.01", 65000},  // same second, later picture
        {"00:00:01.40", 60000, 25, "00:00:01.25", 1960},   // no 40th picture at 25 fps
        {"00:00:01.00", 60000, 25, "00:00:01.01", 1000},   // pictures count from 1
        {"00:00:02.30", 60000, 29.97, "00:00:02.30", 2967}, {"100:00:00.01", 400000000, 25, "100:00:00.01", 360000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TFrameTime t;
        ASSERT_TRUE(ParseFrameTime(c.text, t));
        // Clamping comes before the conversion, so the expected ms always belong to the clamped
        // time, not to the typed one.
        t = ClampFrameTime(t, c.lengthMs, c.rate);
        EXPECT_EQ(FrameTimeText(t), c.shown);
        EXPECT_EQ(FrameTimeMs(t, c.rate), c.ms);
    }
    TFrameTime t;
    // These are all refused: empty text, a bare number, minutes of 61, seconds of 60, letters, and
    // a time with no picture part.
    for (const char* bad : {"", "10", "00:61:00.01", "00:00:60.01", "aa:bb:cc.dd", "00:00:00"})
        EXPECT_FALSE(ParseFrameTime(bad, t)) << bad;
}

// A frame time goes into the job as one date-time number and comes back out of the form's time
// pickers. The seconds ride in the picker's milliseconds and the picture number rides in the day
// of its date, as the two direct checks at the end show: 90000 ms on "2000-01-13" reads back as 90
// s, picture 13.
TEST(EditSave, PickerDateCarriesThePictureNumber)
{
    for (TFrameTime t : {TFrameTime{0, 1}, TFrameTime{90, 13}, TFrameTime{3600, 31}, TFrameTime{5, 50}}) {
        double dateTime = FrameTimeDateTime(t);
        // What loading the job gives the dialog back.
        TOneFile job;
        job.VideoEdit.TrimStopTime = dateTime;
        job.VideoEdit.TrimStartTime = dateTime;
        // Two hours in ms, so none of the times here (up to 3600 s) lies past the length and gets
        // clamped.
        job.Duration = 7200000;
        // A blank custom profile is given so that loading the job into the forms has a profile to
        // read.
        job.Opcje.Profile = std::make_shared<TAVCustomVideoProfile>();
        TEditForms f = WczytajDoFormy(job);
        // The zero-second time is checked only through the direct picker call below, not through
        // the loaded form.
        if (t.Seconds > 0) {
            EXPECT_EQ(PickerFrameTime(f.Video.TimeEndEdit), t) << FrameTimeText(t);
            EXPECT_EQ(PickerFrameTime(f.Video.TimeStartEdit), t) << FrameTimeText(t);
        }
    }
    EXPECT_EQ(PickerFrameTime(TTimePicker{90000, "2000-01-13", 0}), (TFrameTime{90, 13}));
    EXPECT_EQ(PickerFrameTime(TTimePicker{0, "2000-01-01", 0}), (TFrameTime{0, 1}));
}

// The first argument is one side's crop, the second the opposite side's crop, and the third the
// frame size. The crop is held between 0 and size − other − 20: 640 − 0 − 20 = 620, 640 − 100 − 20
// = 520. When the other side already leaves less than 20 pixels (640 − 630 = 10), the result is 0.
TEST(EditSave, CropRules)
{
    EXPECT_EQ(ClampCrop(700, 0, 640), 620);
    EXPECT_EQ(ClampCrop(700, 100, 640), 520);
    EXPECT_EQ(ClampCrop(-5, 0, 640), 0);
    EXPECT_EQ(ClampCrop(10, 630, 640), 0);  // the other side leaves less than 20 pixels
}

namespace {

// A front end with no windows: the save dialog takes the name it suggests and answers as the
// cancel flag says; the folder dialog always declines.
class NoDialogs : public IFrontEnd {
public:
    bool cancel = false;
    void ShowMessage(const std::string&) override {}
    // The suggested name is written to chosen even when the dialog reports a cancel.
    bool SaveDialog(const std::string& suggestion, const std::string&, const std::string&, std::string& chosen) override
    {
        chosen = suggestion;
        return !cancel;
    }
    bool FolderDialog(std::string&) override { return false; }
    void ProcessPendingEvents() override {}
};

// A list with one job on a probe summary of two audio streams (AAC, then 6-channel AC-3).
struct ListWithJob {
    // Loads the offered targets, sets the list's default target, and adds one job built from a
    // made-up probe summary with one video stream and audioCount audio streams.
    explicit ListWithJob(const std::string& convertTo, bool dvd = false, int audioCount = 2)
    {
        LoadOfferedTargets(catalogue);
        list.Default.ConvertTo = convertTo;
        TProbeInfo source;
        source.VideoCount = 1;
        source.AudioCount = audioCount;
        source.Audio[0].CodecID = 86018;  // AAC
        source.Audio[1].CodecID = 86019;  // AC-3
        source.Audio[1].Channels = 6;
        EXPECT_TRUE(list.AddDVDFile("/videos/clip.mkv", source));
        // Set after the add. A DVD job makes the audio save go through the save dialog, which is
        // how the cancelled case in RefusedAudioSaveLeavesTheJob is reached.
        job().IsDVD = dvd ? 1 : 0;
    }
    TOneFile& job() { return list.GetOneFile(0); }
    TAVProfileList catalogue;
    NoDialogs front;
    // Declared after catalogue and front, so both already exist when the list is built with
    // references to them.
    TJobList list{front, catalogue};
};

}  // namespace

// Before the edit, the output name follows stream 0 (AAC). Saving with stream 1 selected runs the
// output choice again, so the name takes the AC-3 extension and is now placed beside the source
// file. The channel choice is written into stream 1's probe entry.
TEST(EditSave, AudioSaveAppliesTheOutputChoiceAgain)
{
    ListWithJob l("Audio-Extract Audio Stream");
    EXPECT_EQ(l.job().Opcje.OutputFile, "DVD_(Movelta).aac");  // stream 0 is AAC
    TAudioForm form = WczytajDoFormy(l.job()).Audio;
    form.AudioStreams.Selected = 1;
    form.Channel.Selected = 2;
    form.AdjustVolume = true;
    form.Volume = 100;
    TEditSaveResult r = SaveAudioEdit(l.list, 0, form);
    ASSERT_TRUE(r.Saved) << r.Message;
    EXPECT_EQ(l.job().AudioStream, 1);
    EXPECT_EQ(l.job().Source.Audio[1].Channels, 2);
    EXPECT_EQ(l.job().Volume, 100);
    EXPECT_EQ(l.job().Opcje.OutputFile, "/videos/clip_(Movelta).ac3");
}

// Every audio save puts a new working profile object in the job, holding the parsed text fields.
// Encoder selection 4 is MP3. On the second save "Auto" for sample rate and bit rate is stored as
// 0.
TEST(EditSave, AudioSaveWritesTheWorkingProfile)
{
    ListWithJob l("Video-MP4");
    TAudioForm form = WczytajDoFormy(l.job()).Audio;
    const auto before = l.job().Opcje.Profile;
    form.SampleRate.Text = "22050";
    form.AudioBitRate.Text = "12.2";
    form.AudioEncoder.Selected = 4;  // MP3
    ASSERT_TRUE(SaveAudioEdit(l.list, 0, form).Saved);
    const TAVCustomVideoProfile& p = *l.job().Opcje.Profile;
    EXPECT_NE(&p, before.get());  // a fresh working profile
    EXPECT_EQ(p.SampleRate, 22050);
    EXPECT_DOUBLE_EQ(p.AudioBitrate, 12.2);
    EXPECT_EQ(p.AudioEncoder, TCustomAudioEncoder::MP3);

    form.SampleRate.Text = "Auto";
    form.AudioBitRate.Text = "Auto";
    ASSERT_TRUE(SaveAudioEdit(l.list, 0, form).Saved);
    EXPECT_EQ(l.job().Opcje.Profile->SampleRate, 0);
    EXPECT_EQ(l.job().Opcje.Profile->AudioBitrate, 0);
}

// The audio dialog's Save makes a fresh working profile for the output name; what the video dialog chose
// for the picture stays: constant quality (or the bit rate that replaced it), encoder and container.
TEST(EditSave, AudioSaveKeepsWhatTheVideoDialogChoseForThePicture)
{
    // One target with the video dialog's choices: encoder text, constant quality on or off with
    // its value, bit-rate text and container text.
    struct Case {
        const char* target;
        const char* encoder;
        bool constantQuality;
        int quality;
        const char* bitRate;
        const char* container;
    };
    const Case cases[] = {
        {"Video-MP4", "HEVC", true, 30, "Auto", "MKV"},                 // bit rate -> constant quality
        {"Efficient video-MKV AV1", "AV1", false, 0, "1500", "MKV"},    // constant quality -> bit rate
        {"Efficient video-WebM VP9", "VP9", true, 45, "Auto", "WEBM"},  // another quality
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ListWithJob l(c.target);
        TVideoForm video = WczytajDoFormy(l.job()).Video;
        video.VideoEncoder.Text = c.encoder;
        video.ConstantQuality = c.constantQuality;
        video.Quality = c.quality;
        video.VideoBitRate.Text = c.bitRate;
        video.VideoPreset.Text = c.container;
        // The 25 passed here is the frame rate used for the trim times.
        ASSERT_TRUE(SaveVideoEdit(l.job(), video, 25).Saved);
        const auto chosen = l.job().Opcje.Profile;  // the video save's profile, replaced by the audio save

        TAudioForm audio = WczytajDoFormy(l.job()).Audio;
        audio.AudioBitRate.Text = "96";
        ASSERT_TRUE(SaveAudioEdit(l.list, 0, audio).Saved);
        const TAVCustomVideoProfile& p = *l.job().Opcje.Profile;
        EXPECT_DOUBLE_EQ(p.AudioBitrate, 96);
        // ConstantQuality reads −1 when it is turned off, which is why the bit-rate case expects
        // −1.
        EXPECT_EQ(ConstantQuality(p.Options), c.constantQuality ? c.quality : -1);
        EXPECT_EQ(p.VideoEncoder, chosen->VideoEncoder);
        EXPECT_EQ(p.VideoBitrate, chosen->VideoBitrate);
        EXPECT_EQ(p.Format, chosen->Format);
        // The window shows the same choice when opened again.
        const TVideoForm again = WczytajDoFormy(l.job()).Video;
        EXPECT_EQ(again.ConstantQuality, c.constantQuality);
        EXPECT_EQ(again.VideoEncoder.Text, c.encoder);
    }
}

// Each case fails the save: three with a number text that does not parse (a unit suffix, a decimal
// comma, two points) and one where the DVD job's save dialog is cancelled, which gives an empty
// message. In every case none of the other form changes reaches the job: stream, volume,
// audio-disabled flag, channels, profile object and output name all stay as they were.
TEST(EditSave, RefusedAudioSaveLeavesTheJob)
{
    struct Case {
        const char* sampleRate;
        const char* bitRate;
        bool cancel;
        const char* message;
    };
    const Case cases[] = {
        {"44.1k", "128", false, "\"44.1k\" is not a valid sample rate"},
        {"44100", "12,2", false, "\"12,2\" is not a valid bit rate"},
        {"44100", "1.2.3", false, "\"1.2.3\" is not a valid bit rate"},
        {"44100", "128", true, ""},  // the save dialog of a DVD job was cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A DVD job, so the save reaches the save dialog and the cancel flag can take effect.
        ListWithJob l("Video-MP4", true);
        const auto profile = l.job().Opcje.Profile;
        const std::string output = l.job().Opcje.OutputFile;
        TAudioForm form = WczytajDoFormy(l.job()).Audio;
        form.SampleRate.Text = c.sampleRate;
        form.AudioBitRate.Text = c.bitRate;
        form.AudioStreams.Selected = 1;
        form.Volume = 50;
        form.DisableAudio = true;
        l.front.cancel = c.cancel;
        TEditSaveResult r = SaveAudioEdit(l.list, 0, form);
        EXPECT_FALSE(r.Saved);
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(l.job().AudioStream, 0);
        // The volume the job had before the failed save.
        EXPECT_EQ(l.job().Volume, 255);
        EXPECT_EQ(l.job().Opcje.AudioDisabled, 0);
        EXPECT_EQ(l.job().Source.Audio[1].Channels, 6);
        EXPECT_EQ(l.job().Opcje.Profile, profile);
        EXPECT_EQ(l.job().Opcje.OutputFile, output);
    }
}

// With no audio streams the stream list is disabled; the save stores −1 as the stream and leaves
// the channel choice out of the probe entry.
TEST(EditSave, SourceWithoutAudioStoresNoStream)
{
    ListWithJob l("Video-MP4", false, 0);
    TAudioForm form = WczytajDoFormy(l.job()).Audio;
    EXPECT_FALSE(form.AudioStreamsEnabled);
    form.AudioStreams.Selected = -1;
    form.Channel.Selected = 1;
    ASSERT_TRUE(SaveAudioEdit(l.list, 0, form).Saved);
    EXPECT_EQ(l.job().AudioStream, -1);
    EXPECT_EQ(l.job().Source.Audio[0].Channels, 0);
}

// Crop left 700 on a 640-pixel frame with no right crop is clamped to 640 − 20 = 620. The trim
// pickers use milliseconds plus a picture number at 25 fps: start 2000 + 12 × 40 = 2480, end 10000
// + 24 × 40 = 10960. The preset's selected index is stored and its text "mp4" sets the profile's
// container. Loading the job again gives back the same times and picture numbers.
TEST(EditSave, VideoSave)
{
    ListWithJob l("Video-MP4");
    l.job().Source.Video[0].Width = 640;
    l.job().Source.Video[0].Height = 480;
    l.job().Duration = 60000;
    TVideoForm form = WczytajDoFormy(l.job()).Video;
    form.CropLeft = 700;
    form.CropTop = 10;
    form.Trim = true;
    form.TimeStartEdit = {2000, "", 13};
    form.TimeEndEdit = {10000, "", 25};
    form.Rotate = 90;
    form.HFlip = true;
    form.FrameSize.Text = "320x240";
    form.FPS.Selected = 5;
    form.AspectRatio.Selected = 2;
    form.VideoEncoder.Text = "MPEG4";
    form.VideoBitRate.Text = "1200";
    form.BitRateTolerance.Text = "Auto";
    form.VideoPreset = {{}, 2, "mp4"};
    TEditSaveResult r = SaveVideoEdit(l.job(), form, 25);
    ASSERT_TRUE(r.Saved) << r.Message;
    const TVideoEdit& e = l.job().VideoEdit;
    EXPECT_EQ(e.CropLeft, 620);
    EXPECT_EQ(e.CropTop, 10);
    EXPECT_EQ(e.TrimStart, 2480);
    EXPECT_EQ(e.TrimStop, 10960);
    EXPECT_EQ(e.Rotation, 90);
    EXPECT_EQ(e.HFlip, 1);
    EXPECT_EQ(e.FrameSize, "320x240");
    EXPECT_EQ(e.FrameRate, 5);
    EXPECT_EQ(e.AspectRatio, 2);
    EXPECT_EQ(e.Preset, 2);
    EXPECT_EQ(l.job().Opcje.Profile->VideoEncoder, TCustomVideoEncoder::MPEG4);
    EXPECT_EQ(l.job().Opcje.Profile->VideoBitrate, 1200);
    EXPECT_EQ(l.job().Opcje.Profile->Format, TCustomAVFormat::F_MP4);
    // What the dialog shows when the job is loaded again.
    TEditForms again = WczytajDoFormy(l.job());
    EXPECT_EQ(PickerFrameTime(again.Video.TimeStartEdit), (TFrameTime{2, 13}));
    EXPECT_EQ(PickerFrameTime(again.Video.TimeEndEdit), (TFrameTime{10, 25}));
}

// Each case has one bad field: bit rate, tolerance, frame size, or an end time equal to the start
// time. The save returns that field's message and writes nothing, so neither the flip nor the trim
// chosen in the form reaches the job.
TEST(EditSave, RefusedVideoSaveLeavesTheJob)
{
    struct Case {
        const char* bitRate;
        const char* tolerance;
        const char* frameSize;
        int startSeconds, stopSeconds;
        const char* message;
    };
    const Case cases[] = {
        {"12x", "Auto", "Auto", 0, 10, "\"12x\" is not a valid bit rate"},
        {"Auto", "-1", "Auto", 0, 10, "\"-1\" is not a valid bit rate tolerance"},
        {"Auto", "Auto", "big", 0, 10, "\"big\" is not a valid frame size"},
        {"Auto", "Auto", "Auto", 10, 10, "The end time must be later than the start time"},
    };
    for (const Case& c : cases) {
        ListWithJob l("Video-MP4");
        TVideoForm form = WczytajDoFormy(l.job()).Video;
        form.VideoBitRate.Text = c.bitRate;
        form.BitRateTolerance.Text = c.tolerance;
        form.FrameSize.Text = c.frameSize;
        form.Trim = true;
        form.TimeStartEdit = {c.startSeconds * 1000, "", 1};
        form.TimeEndEdit = {c.stopSeconds * 1000, "", 1};
        form.HFlip = true;
        TEditSaveResult r = SaveVideoEdit(l.job(), form, 25);
        EXPECT_FALSE(r.Saved);
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(l.job().VideoEdit.HFlip, 0) << c.message;
        EXPECT_EQ(l.job().VideoEdit.Trim, 0) << c.message;
    }
}
