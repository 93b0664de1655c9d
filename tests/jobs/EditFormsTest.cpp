// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/EditForms.h"

#include "jobs/OutputChoice.h"
#include "profiles/AVProfile.h"

#include <gtest/gtest.h>

TEST(EditForms, SelectChoice)
{
    // list is the comma list of entries, value is what is being selected, and the remaining fields
    // are the expected index, box text and item count.
    struct Case {
        const char* list;
        const char* value;
        int selected;
        const char* text;
        size_t items;
    };
    // A value not in the list selects index 0. A trailing "|2" names the default index, used when
    // the value is empty or not found. In "352x288|cif" the whole entry is matched, but only the
    // part before '|' is shown.
    const Case cases[] = {
        {"Auto,8000,11025", "11025", 2, "11025", 3},
        {"Auto,8000,11025", "0", 0, "Auto", 3},
        {"Auto,8000,11025", "999", 0, "Auto", 3},
        {"Auto,mono,stereo|2", "", 2, "stereo", 3},  // the list names its default entry
        {"Auto,mono,stereo|2", "nothing", 2, "stereo", 3},
        {"Auto,mono,stereo|2", "mono", 1, "mono", 3},
        {"a,352x288|cif,640x480", "352x288|cif", 1, "352x288", 3},  // matched on the full entry text
        {"a,352x288|cif,640x480", "352x288", 0, "a", 3},
        {"0,pol,,eng", "eng", 0, "0", 2},  // the first empty entry ends the list
        {"0,pol,", "pol", 1, "pol", 2},
    };
    for (const Case& c : cases) {
        TChoiceBox box = SelectChoice(c.list, c.value);
        // Labels each failure with its list and value.
        SCOPED_TRACE(std::string(c.list) + " / " + c.value);
        EXPECT_EQ(box.Selected, c.selected);
        EXPECT_EQ(box.Text, c.text);
        EXPECT_EQ(box.Items.size(), c.items);
    }
}

TEST(EditForms, TokenAndFrameFormat)
{
    // Out-of-range and negative indices give an empty string.
    EXPECT_EQ(Token("Auto,4:3,16:9", 0), "Auto");
    EXPECT_EQ(Token("Auto,4:3,16:9", 2), "16:9");
    EXPECT_EQ(Token("Auto,4:3,16:9", 3), "");
    EXPECT_EQ(Token("Auto,4:3,16:9", -1), "");
    // The frame part is the millisecond remainder times the rate over 1000, plus 1: 500 * 25 /
    // 1000 = 12, plus 1, so 13.
    EXPECT_EQ(FrameFormat(90500, 25), "00:01:30.13");
    // 999 * 30 / 1000 = 29, so the first and last frames of a second show as 01 and 30.
    EXPECT_EQ(FrameFormat(0, 25), "00:00:00.01");
    EXPECT_EQ(FrameFormat(999, 30), "00:00:00.30");
    // Hours go past 24 without wrapping; 40 ms at 25 fps is frame 1 + 1 = 2.
    EXPECT_EQ(FrameFormat(int64_t(25) * 3600000 + 40, 25), "25:00:00.02");
}

namespace {
// A job whose working profile comes from a catalogue profile, with a source of one 720 by 576
// video stream at 25 fps and two audio streams.
TOneFile JobWithProfile()
{
    TAVCustomVideoProfile catalogue;
    catalogue.Description = "Test Video";
    catalogue.SetExtension(".mp4");
    catalogue.SampleRate = 44100;
    catalogue.AudioEncoder = TCustomAudioEncoder::MP3;
    catalogue.AudioBitrate = 12.2;
    catalogue.VideoEncoder = TCustomVideoEncoder::MPEG4;
    catalogue.VideoBitrate = 1500;
    catalogue.Format = TCustomAVFormat::F_3GP2;
    // The SampleRate and AudioChannels options narrow those dialog lists.
    catalogue.Options = TStringList{"SampleRate=Auto,22050,44100", "AudioChannels=Auto,mono,stereo", "g=300"};
    TOneFile job;
    job.FileName = "/videos/holiday.avi";
    job.Opcje.Profile = MakeWorkingProfile(catalogue);
    // A duration of 90500 ms, shown as 00:01:30.13 at 25 fps.
    job.Duration = 90500;
    job.Source.VideoCount = 1;
    job.Source.Video[0].FrameRateText = "25.00";
    job.Source.Video[0].Width = 720;
    job.Source.Video[0].Height = 576;
    job.Source.AudioCount = 2;
    job.Source.Audio[0].Language = "0";
    job.Source.Audio[1].Language = "pol";
    job.Source.Audio[1].Channels = 2;
    // The second audio stream, "pol", is the chosen one.
    job.AudioStream = 1;
    job.VideoEdit.FrameSize = "1280x720 - HD720";
    // Frame rate and aspect ratio are list indices; the test expects them shown as "29.97" and
    // "16:9".
    job.VideoEdit.FrameRate = 6;
    job.VideoEdit.AspectRatio = 2;
    job.VideoEdit.BitrateTolerance = 2000;
    job.VideoEdit.CropLeft = 8;
    job.VideoEdit.HFlip = 1;
    job.VideoEdit.Rotation = 90;
    return job;
}
}  // namespace

TEST(EditForms, LoadsTheJobIntoTheDialogs)
{
    TOneFile job = JobWithProfile();
    TEditForms f = WczytajDoFormy(job);
    ASSERT_TRUE(f.Loaded);

    // Items come from the profile's SampleRate option, and the profile's 44100 is selected.
    EXPECT_EQ(f.Audio.SampleRate.Items, (std::vector<std::string>{"Auto", "22050", "44100"}));
    EXPECT_EQ(f.Audio.SampleRate.Text, "44100");
    EXPECT_EQ(f.Audio.AudioEncoder.Text, "MP3");
    EXPECT_EQ(f.Audio.Channel.Items.size(), 3u);   // narrowed by the profile
    EXPECT_EQ(f.Audio.Channel.Text, "stereo");     // the chosen stream's channels
    EXPECT_EQ(f.Audio.AudioBitRate.Text, "12.2");  // "." whatever the locale
    EXPECT_EQ(f.Audio.AudioStreams.Items, (std::vector<std::string>{"0", "pol"}));
    // Index 1 is the job's AudioStream.
    EXPECT_EQ(f.Audio.AudioStreams.Selected, 1);
    EXPECT_TRUE(f.Audio.AudioStreamsEnabled);
    EXPECT_EQ(f.Audio.Volume, 255);

    EXPECT_EQ(f.TotalMs, 90500);
    EXPECT_DOUBLE_EQ(f.SourceFrameRate, 25.0);
    EXPECT_EQ(f.SourceWidth, 720);
    EXPECT_EQ(f.SourceHeight, 576);
    // Position starts at zero against the whole length.
    EXPECT_EQ(f.Video.LTime, "00:00:00.00/00:01:30.13");
    EXPECT_EQ(f.Video.LNewDuration, "00:01:30.13");
    EXPECT_EQ(f.Video.TimeStartEdit.Date, "2000-01-01");
    EXPECT_EQ(f.Video.TimeStartEdit.TimeMs, 0);
    // The day of each date follows the frame: 01 at the start and 13 at the end. TimeMs is 90000,
    // the duration less its 500 ms remainder.
    EXPECT_EQ(f.Video.TimeEndEdit.Date, "2000-01-13");
    EXPECT_EQ(f.Video.TimeEndEdit.TimeMs, 90000);
    EXPECT_EQ(f.Video.TimeEndEdit.Frame, 13);
    EXPECT_TRUE(f.Video.PositionEnabled);
    EXPECT_EQ(f.Video.LFileName, "holiday.avi");
    EXPECT_EQ(f.Video.CropLeft, 8);
    EXPECT_TRUE(f.Video.HFlip);
    EXPECT_EQ(f.Video.Rotate, 90);
    EXPECT_EQ(f.Video.FrameSize.Text, "1280x720 - HD720");
    // Index 6 of the frame rate list and index 2 of the aspect list.
    EXPECT_EQ(f.Video.FPS.Text, "29.97");
    EXPECT_EQ(f.Video.AspectRatio.Text, "16:9");
    EXPECT_EQ(f.Video.VideoEncoder.Text, "MPEG4");
    EXPECT_EQ(f.Video.VideoBitRate.Selected, 0);  // not a list entry: the box shows the number
    EXPECT_EQ(f.Video.VideoBitRate.Text, "1500");
    EXPECT_EQ(f.Video.BitRateTolerance.Text, "2000");
    // Format F_3GP2 is shown as "3GP2".
    EXPECT_EQ(f.Video.VideoPreset.Text, "3GP2");
}

TEST(EditForms, FrameRateTextsAndMissingProfile)
{
    TOneFile job = JobWithProfile();
    struct Case {
        const char* text;
        double rate;
        const char* length;
    };
    // A text that is not a number falls back to 25 fps. At 50 fps the length ends in .26, because
    // 500 * 50 / 1000 + 1 = 26.
    const Case cases[] = {{"-", 25.0, "00:01:30.13"}, {"abc", 25.0, "00:01:30.13"}, {"50.00", 50.0, "00:01:30.26"}};
    for (const Case& c : cases) {
        job.Source.Video[0].FrameRateText = c.text;
        TEditForms f = WczytajDoFormy(job);
        EXPECT_DOUBLE_EQ(f.SourceFrameRate, c.rate) << c.text;
        EXPECT_EQ(f.Video.LNewDuration, c.length) << c.text;
    }
    // No format and a zero bitrate are both shown as "Auto".
    job.Opcje.Profile->Format = TCustomAVFormat::F_NONE;
    job.Opcje.Profile->VideoBitrate = 0;
    TEditForms f = WczytajDoFormy(job);
    EXPECT_EQ(f.Video.VideoPreset.Text, "Auto");
    EXPECT_EQ(f.Video.VideoBitRate.Text, "Auto");

    job.Opcje.Profile.reset();
    // Without a profile nothing is loaded.
    EXPECT_FALSE(WczytajDoFormy(job).Loaded);
}
