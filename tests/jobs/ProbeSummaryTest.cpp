// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ProbeSummary.h"

#include "engine/StreamProtocol.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace testsupport;

namespace {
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
    ASSERT_TRUE(MakeClip(
        wav, {.seconds = 2.5, .video = false, .sampleRate = 48000, .channels = 1, .codecArgs = {"-c:a", "pcm_s16le"}}));
    TProbeResult r = ProbeFileChecked(wav);
    ASSERT_TRUE(r.Opened);
    const TProbeInfo& info = r.Info;
    EXPECT_EQ(info.VideoCount, 0);
    EXPECT_EQ(info.AudioCount, 1);
    EXPECT_EQ(info.SubtitleCount, 0);
    EXPECT_EQ(info.Duration, 2500);
    EXPECT_EQ(info.DurationText, "00:00:02");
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
    EXPECT_EQ(a.Language, "0");
    ExpectVideoTextsUnset(a);
    for (int i = 0; i < kMaxProbeStreams; ++i)
        ExpectVideoTextsUnset(info.Video[i]);
    EXPECT_EQ(info.Audio[1].CodecName, "-");
}

TEST(ProbeFile, StreamsOfEachKindInContainerOrder)
{
    TempDir dir;
    std::string srt = dir.file("s.srt"), mkv = dir.file("movie.mkv");
    {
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
    EXPECT_EQ(v.StreamIndex, 0);
    EXPECT_EQ(v.Width, 720);
    EXPECT_EQ(v.Height, 576);
    EXPECT_EQ(v.FrameSizeText, "720x576");
    EXPECT_DOUBLE_EQ(v.Aspect, 64.0 / 45);  // the sample aspect ratio itself
    EXPECT_EQ(v.AspectText, "1.422");
    EXPECT_EQ(v.FrameRateText, "25.00");
    EXPECT_EQ(v.VideoEncoder, "h264");
    EXPECT_EQ(v.VideoDuration, info.Duration);
    // Matroska gives no per-stream bit rate: the container's rate without the audio stream's.
    ASSERT_NE(v.VideoBitRateText, "-");
    EXPECT_GT(std::atoi(v.VideoBitRateText.c_str()), 0);
    EXPECT_EQ(info.Audio[0].StreamIndex, 1);
    EXPECT_EQ(info.Audio[0].CodecName, "aac");
    EXPECT_EQ(info.Audio[0].Language, "0");
    EXPECT_EQ(info.Audio[1].StreamIndex, 2);
    EXPECT_EQ(info.Audio[1].Language, "pol");
    EXPECT_EQ(info.Subtitle[0].StreamIndex, 3);
}

TEST(ProbeFile, SquarePixelsTakeTheAspectOfThePicture)
{
    TempDir dir;
    std::string avi = dir.file("wide.avi");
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
    TAVStreamRegistration reg(&stream);
    TProbeResult r = ProbeFileChecked(reg.Url());
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Info.AudioCount, 1);
    EXPECT_EQ(r.Info.FileSize, 0);
}

TEST(ProbeFile, UnopenableInputGivesTheEmptySummary)
{
    TempDir dir;
    std::string junk = dir.file("junk.avi");
    {
        std::ofstream(junk) << "this is not a video";
    }
    TProbeResult r = ProbeFileChecked(junk);
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.Info.VideoCount + r.Info.AudioCount + r.Info.SubtitleCount, 0);
    EXPECT_EQ(r.Info.Audio[0].CodecName, "-");
    EXPECT_EQ(r.Info.FileSize, 19);
}
