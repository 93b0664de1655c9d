// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ProbeSummary.h"

#include "ffmpeg/StreamProtocol.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace testsupport;

namespace {
// Checks that each of the six video-only text fields still holds "-"; the tests use it on audio
// entries and on video slots that no stream filled.
void ExpectVideoTextsUnset(const TFFProbe& e)
{
    for (const std::string* text : {&e.VideoEncoder, &e.FrameRateText, &e.VideoBitRateText, &e.FrameSizeText,
                                    &e.AspectText, &e.VideoDurationText})
        EXPECT_EQ(*text, "-");
}
}  // namespace

TEST(ProbeFile, AudioOnlySource)
{
    TempDir dir;
    std::string wav = dir.file("tone.wav");
    // Two and a half seconds of mono 16-bit PCM at 48000 Hz, so the expected numbers follow: 2500
    // ms, and a bit rate of 48000 × 16 × 1 = 768000, shown as "768 kb".
    ASSERT_TRUE(MakeClip(
        wav, {.seconds = 2.5, .video = false, .sampleRate = 48000, .channels = 1, .codecArgs = {"-c:a", "pcm_s16le"}}));
    // ProbeFileChecked returns the summary together with an Opened flag and an Error text; the
    // ASSERT stops the test before it reads fields of a summary that was never filled.
    TProbeResult r = ProbeFileChecked(wav);
    ASSERT_TRUE(r.Opened);
    const TProbeInfo& info = r.Info;
    EXPECT_EQ(info.VideoCount, 0);
    EXPECT_EQ(info.AudioCount, 1);
    EXPECT_EQ(info.SubtitleCount, 0);
    EXPECT_EQ(info.Duration, 2500);
    // 2.5 seconds shows as "00:00:02": the text drops the fraction of a second rather than
    // rounding it up.
    EXPECT_EQ(info.DurationText, "00:00:02");
    // For a plain path the size is the file's size on disk, unlike the stream URL in
    // StreamNamesHaveNoFileSize, which gives 0.
    EXPECT_EQ(info.FileSize, static_cast<int64_t>(std::filesystem::file_size(wav)));
    const TFFProbe& a = info.Audio[0];
    EXPECT_EQ(a.CodecID, 65536);  // PCM_S16LE
    EXPECT_EQ(a.CodecName, "pcm_s16le");
    EXPECT_EQ(a.SampleRate, 48000);
    EXPECT_EQ(a.SampleRateText, "48000");
    EXPECT_EQ(a.Channels, 1);
    EXPECT_EQ(a.ChannelsText, "1");
    EXPECT_EQ(a.BitRate, 768000);
    EXPECT_EQ(a.BitRateText, "768 kb");
    EXPECT_EQ(a.Duration, 2500);
    // A stream with no language tag reads "0", not an empty string.
    EXPECT_EQ(a.Language, "0");
    ExpectVideoTextsUnset(a);
    // In an audio-only file every one of the kMaxProbeStreams video slots keeps its unset texts,
    // and so does the unused second audio slot.
    for (int i = 0; i < kMaxProbeStreams; ++i)
        ExpectVideoTextsUnset(info.Video[i]);
    EXPECT_EQ(info.Audio[1].CodecName, "-");
}

TEST(ProbeFile, StreamsOfEachKindInContainerOrder)
{
    TempDir dir;
    std::string srt = dir.file("s.srt"), mkv = dir.file("movie.mkv");
    {
        // A one-cue SubRip file, muxed below as the fourth input, so its stream lands at container
        // index 3.
        std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
    }
    // Anamorphic 720x576 picture with a sample aspect of 64:45, two audio streams (the second tagged).
    ASSERT_TRUE(Ffmpeg({"-f",
                        "lavfi",
                        "-i",
                        "testsrc2=size=720x576:rate=25:duration=1",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=d=1",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=f=600:d=1",
                        "-i",
                        srt,
                        "-map",
                        "0",
                        "-map",
                        "1",
                        "-map",
                        "2",
                        "-map",
                        "3",
                        "-c:v",
                        "libx264",
                        "-preset",
                        "ultrafast",
                        "-vf",
                        "setsar=64/45",
                        "-c:a",
                        "aac",
                        "-b:a",
                        "64k",
                        "-c:s",
                        "srt",
                        "-metadata:s:a:1",
                        "language=pol",
                        mkv}));
    TProbeInfo info = ProbeFile(mkv);
    ASSERT_EQ(info.VideoCount, 1);
    ASSERT_EQ(info.AudioCount, 2);
    ASSERT_EQ(info.SubtitleCount, 1);
    const TFFProbe& v = info.Video[0];
    // Stream indexes are the container's own and count across kinds: video 0, audio 1 and 2,
    // subtitle 3.
    EXPECT_EQ(v.StreamIndex, 0);
    EXPECT_EQ(v.Width, 720);
    EXPECT_EQ(v.Height, 576);
    // The stored size stays 720x576, while the 64/45 pixel shape widens it for display: 720 × 64 /
    // 45 = 1024, and 1024 / 576 gives the 16:9 below.
    EXPECT_EQ(v.FrameSizeText, "720x576");
    EXPECT_DOUBLE_EQ(v.Aspect, 720 * 64.0 / 45 / 576);  // the shape shown: 16:9
    EXPECT_EQ(v.AspectText, "16:9");
    EXPECT_EQ(v.FrameRateText, "25.00");
    EXPECT_EQ(v.VideoEncoder, "h264");
    EXPECT_EQ(v.VideoDuration, info.Duration);
    // Matroska gives no per-stream bit rate: the container's rate without the audio stream's.
    ASSERT_NE(v.VideoBitRateText, "-");
    // atoi reads the leading number of a text such as "123 kb"; a value above 0 shows that a video
    // rate was derived at all.
    EXPECT_GT(std::atoi(v.VideoBitRateText.c_str()), 0);
    EXPECT_EQ(info.Audio[0].StreamIndex, 1);
    EXPECT_EQ(info.Audio[0].CodecName, "aac");
    // The untagged first audio stream gives "0", while the second gets the "pol" set through
    // -metadata:s:a:1.
    EXPECT_EQ(info.Audio[0].Language, "0");
    EXPECT_EQ(info.Audio[1].StreamIndex, 2);
    EXPECT_EQ(info.Audio[1].Language, "pol");
    EXPECT_EQ(info.Subtitle[0].StreamIndex, 3);
}

TEST(ProbeFile, SquarePixelsTakeTheAspectOfThePicture)
{
    TempDir dir;
    std::string avi = dir.file("wide.avi");
    // Square pixels, so the aspect is simply 640 / 360 = 1.777…, named "16:9"; the AVI also yields
    // a video bit rate.
    ASSERT_TRUE(MakeClip(avi, {.seconds = 0.5, .width = 640, .height = 360, .audio = false}));
    TProbeInfo info = ProbeFile(avi);
    ASSERT_EQ(info.VideoCount, 1);
    EXPECT_DOUBLE_EQ(info.Video[0].Aspect, 640.0 / 360);
    EXPECT_EQ(info.Video[0].AspectText, "16:9");
    EXPECT_NE(info.Video[0].VideoBitRateText, "-");
}

TEST(ProbeFile, StreamNamesHaveNoFileSize)
{
    TempDir dir;
    std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(MakeClip(wav, {.seconds = 0.5, .video = false}));
    // Serves the WAV through TAVStream's overrides on a FILE*: Read returns the bytes read, Seek
    // returns the new offset or -1 on failure, and Size reports the real length on disk.
    struct FileStream : TAVStream {
        std::string path;
        FILE* f;
        explicit FileStream(const std::string& p) : path(p), f(std::fopen(p.c_str(), "rb")) {}
        ~FileStream() override { std::fclose(f); }
        int Read(uint8_t* b, int n) override { return static_cast<int>(std::fread(b, 1, n, f)); }
        int64_t Seek(int64_t o) override { return std::fseek(f, o, SEEK_SET) == 0 ? o : -1; }
        int64_t Position() override { return std::ftell(f); }
        int64_t Size() override { return static_cast<int64_t>(std::filesystem::file_size(path)); }
    } stream(wav);
    // The registration makes the stream reachable by the URL it returns; declared after stream, it
    // is destroyed first, so the stream outlives its registration.
    TAVStreamRegistration reg(&stream);
    TProbeResult r = ProbeFileChecked(reg.Url());
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Info.AudioCount, 1);
    // Although Size() reports the file's length, the summary of a probe through the stream URL
    // keeps FileSize at 0.
    EXPECT_EQ(r.Info.FileSize, 0);
}

TEST(ProbeFile, UnopenableInputGivesTheEmptySummary)
{
    TempDir dir;
    std::string junk = dir.file("junk.avi");
    {
        // "this is not a video" is 19 bytes, which is why FileSize below is 19: the size is still
        // reported when opening fails.
        std::ofstream(junk) << "this is not a video";
    }
    TProbeResult r = ProbeFileChecked(junk);
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.Error, "Invalid data found when processing input");
    EXPECT_EQ(r.Info.VideoCount + r.Info.AudioCount + r.Info.SubtitleCount, 0);
    // Even the empty summary of a failed open carries "-" in its text fields.
    EXPECT_EQ(r.Info.Audio[0].CodecName, "-");
    EXPECT_EQ(r.Info.FileSize, 19);
}

// DVD pictures are stored 720 pixels wide whatever their shape; MPEG program streams give the pixel
// shape only in the picture's own header.
TEST(ProbeFile, AnamorphicPicturesShowTheirDisplayAspect)
{
    struct Case {
        const char* sar;
        double aspect;
        const char* text;
    };
    // The display aspect is 720 × SAR / 576: 64/45 gives 16/9; 16/15 gives 768 / 576 = 4/3, named
    // "TV(4:3)"; 1/1 gives 720 / 576 = 1.25, named "5:4".
    const Case cases[] = {{"64/45", 16.0 / 9, "16:9"}, {"16/15", 4.0 / 3, "TV(4:3)"}, {"1/1", 1.25, "5:4"}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sar);
        std::string mpg = dir.file("dvd.mpg");
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=0.2", "-vf",
                            std::string("setsar=") + c.sar, "-c:v", "mpeg2video", "-f", "vob", mpg}));
        TProbeInfo info = ProbeFile(mpg);
        ASSERT_EQ(info.VideoCount, 1);
        // A tolerance rather than exact equality, since the aspect reached through the SAR's
        // division need not match c.aspect in its last bits.
        EXPECT_NEAR(info.Video[0].Aspect, c.aspect, 1e-9);
        EXPECT_EQ(info.Video[0].AspectText, c.text);
        EXPECT_EQ(info.Video[0].FrameSizeText, "720x576");
    }
}

TEST(ProbeFile, ACoverPictureIsNoVideoStream)
{
    TempDir dir;
    std::string cover = dir.file("cover.png");
    // A single 48x40 PNG frame, used below as cover art for each audio format.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=48x40", "-frames:v", "1", cover}));
    for (const char* name : {"song.flac", "song.mp3", "song.m4a"}) {
        SCOPED_TRACE(name);
        std::string song = dir.file(name);
        // Copying the video keeps it PNG, and the attached_pic disposition marks it as cover art
        // rather than a picture stream.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-i", cover, "-map", "0", "-map", "1", "-c:v", "copy",
                            "-disposition:v", "attached_pic", song}));
        TProbeInfo info = ProbeFile(song);
        EXPECT_EQ(info.VideoCount, 0);
        EXPECT_EQ(info.AudioCount, 1);
        // The cover is counted apart from VideoCount, and its index 1 follows the audio stream at
        // 0.
        EXPECT_EQ(info.CoverCount, 1);
        EXPECT_EQ(info.Cover.StreamIndex, 1);
        EXPECT_EQ(info.Cover.FrameSizeText, "48x40");
        EXPECT_EQ(info.Cover.VideoEncoder, "png");
    }
}

// A phone stores its pictures as the sensor sees them and says in a display matrix how to turn them.
TEST(ProbeFile, DisplayRotationOfEachVideoStream)
{
    TempDir dir;
    std::string plain = dir.file("plain.mp4");
    ASSERT_TRUE(MakeClip(plain, {.seconds = 0.2, .width = 64, .height = 48, .audio = false}));
    EXPECT_EQ(ProbeFile(plain).Video[0].Rotation, 0);
    // The muxer's "rotate" tag is the counter-clockwise angle of the matrix it writes (ffprobe shows it
    // as "rotation"); the picture is turned the other way round to be shown.
    const std::pair<const char*, int> cases[] = {{"90", 270}, {"180", 180}, {"270", 90}};
    // The expected clockwise angle is 360 minus the tag: 90 becomes 270, 180 stays 180, 270
    // becomes 90.
    for (const auto& [tag, clockwise] : cases) {
        SCOPED_TRACE(tag);
        std::string turned = dir.file(std::string("turned") + tag + ".mp4");
        ASSERT_TRUE(Ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v", std::string("rotate=") + tag, turned}));
        TProbeInfo info = ProbeFile(turned);
        ASSERT_EQ(info.VideoCount, 1);
        EXPECT_EQ(info.Video[0].Rotation, clockwise);
        // Rotation leaves the stored size alone; width and height are not swapped for 90 or 270.
        EXPECT_EQ(info.Video[0].FrameSizeText, "64x48");  // the stored picture
    }
}

// Each picture stream has its own rate, the same in the number and in the text.
TEST(ProbeFile, FrameRatesOfEachVideoStream)
{
    TempDir dir;
    std::string mkv = dir.file("two.mkv");
    // Two video streams at different rates, 25 and 10, so one rate shared by both slots would
    // fail.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.5", "-f", "lavfi", "-i",
                        "testsrc=size=32x24:rate=10:duration=0.5", "-map", "0", "-map", "1", "-c:v", "libx264",
                        "-preset", "ultrafast", mkv}));
    TProbeInfo info = ProbeFile(mkv);
    ASSERT_EQ(info.VideoCount, 2);
    const std::pair<double, const char*> expected[] = {{25, "25.00"}, {10, "10.00"}};
    for (int i = 0; i < 2; ++i) {
        // The number and its text agree per stream, the text with two decimals: 25 gives "25.00".
        EXPECT_DOUBLE_EQ(info.Video[i].CodecFrameRate, expected[i].first) << i;
        EXPECT_EQ(info.Video[i].FrameRateText, expected[i].second) << i;
    }
}

TEST(ProbeFile, EveryFailureHasAReason)
{
    TempDir dir;
    std::string empty = dir.file("empty.mp4");
    // A zero-byte file, which must fail with a reason of its own.
    std::ofstream(empty).close();
    std::string truncatedHeader = dir.file("cut.mp4");
    {
        // The first bytes of an MP4 file, nothing after.
        std::ofstream(truncatedHeader, std::ios::binary) << std::string("\0\0\0\x18"
                                                                        "ftypisom",
                                                                        12);
    }
    // The expected texts are those of the system and FFmpeg errors; the directory case probes the
    // TempDir itself.
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("missing.mp4"), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
        {empty, "Invalid data found when processing input"},
        {truncatedHeader, ""},  // any reason, as long as there is one
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        TProbeResult r = ProbeFileChecked(path);
        EXPECT_FALSE(r.Opened);
        // Every case must give some reason, even where the exact text is not pinned.
        EXPECT_FALSE(r.Error.empty());
        if (!reason.empty()) {
            EXPECT_EQ(r.Error, reason);
        }
    }
}
