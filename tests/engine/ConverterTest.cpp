// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AVConverter.h"
#include "engine/FilterGraphText.h"
#include "ffmpeg/AVLib.h"
#include "ffmpeg/AVMutex.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <future>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ProbeEntry;

// Source clips shared by the tests of this file (made once).
class ConverterTest : public ::testing::Test {
protected:
    // Runs once before any test of the suite, so every test shares the clips made here. The main
    // clip is 6 s of 320x240 at 25 frames per second, which is 150 frames; many tests below expect
    // those figures.
    static void SetUpTestSuite()
    {
        // Heap-allocated so that the folder and its clips outlive each test's own `tmp_` folder
        // and are removed only in TearDownTestSuite.
        dir_ = new testsupport::TempDir();
        clip_ = dir_->file("src.mp4");
        ASSERT_TRUE(testsupport::MakeClip(clip_, {.seconds = 6, .width = 320, .height = 240, .rate = "25"}));
        // Key frame every second so that seeking lands near the target.
        gopClip_ = dir_->file("gop.mp4");
        ASSERT_TRUE(testsupport::MakeClip(gopClip_, {.seconds = 6,
                                                     .codecArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-g",
                                                                   "25", "-pix_fmt", "yuv420p", "-c:a", "aac"}}));
    }
    // Deletes the shared folder once every test has run, and resets the pointer so no stale
    // address is left behind.
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs a conversion and returns the error message ("" on success).
    std::string Convert(TAVConverter& c)
    {
        // Only TAVConvertError is turned into a message; any other exception leaves the test and
        // fails it as an uncaught error.
        try {
            c.ConvertSync();
        } catch (const TAVConvertError& e) {
            return e.what();
        }
        return "";
    }
    // Each call replaces `conv_`, which destroys the previous converter, and overwrites `out_`.
    // Later probes of `out_` therefore always look at the most recent output. An empty `in` leaves
    // the input list empty so that a test can fill it itself.
    TAVConverter& Make(const std::string& in, const std::string& outName)
    {
        conv_ = std::make_unique<TAVConverter>();
        if (!in.empty())
            conv_->InputFiles.Add(in);
        out_ = tmp_.file(outName);
        conv_->OutputFiles.Add(out_);
        return *conv_;
    }

    // Shared by every test of the suite. It is created in SetUpTestSuite and deleted in
    // TearDownTestSuite, while `tmp_` below is a fresh folder for each test.
    static testsupport::TempDir* dir_;
    static std::string clip_, gopClip_;
    testsupport::TempDir tmp_;
    // Owns the converter returned by Make, so the reference that Make hands out stays valid until
    // the next call to Make.
    std::unique_ptr<TAVConverter> conv_;
    std::string out_;
};
testsupport::TempDir* ConverterTest::dir_ = nullptr;
std::string ConverterTest::clip_;
std::string ConverterTest::gopClip_;

// Turns an ffprobe field into a number. An empty field or "N/A" gives -1, which fails any
// EXPECT_NEAR around a positive figure. Any other text that is not a number makes std::stod throw.
double Num(const std::string& s)
{
    return s.empty() || s == "N/A" ? -1 : std::stod(s);
}

TEST_F(ConverterTest, ConvertsH264AacToMp4WithBothStreams)
{
    // 6 s at 25 frames per second gives the 150 frames checked below.
    TAVConverter& c = Make(clip_, "out.mp4");
    ASSERT_EQ(Convert(c), "");
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "a:0"), "aac");
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 6.0, 0.15);
    EXPECT_EQ(testsupport::CountFrames(out_), 150);
    // Figures after the end.
    EXPECT_EQ(c.TargetFileSize(), int64_t(fs::file_size(out_)));
    EXPECT_EQ(c.SourceFileSize(), int64_t(fs::file_size(clip_)));
    EXPECT_NEAR(c.Duration(), 6.0, 0.1);
    EXPECT_NEAR(c.ConvertedDuration(), 6.0, 0.2);
    EXPECT_GT(c.Bitrate(), 0);
    // More steps than the 150 video frames, because the audio is converted in the same loop.
    EXPECT_GT(c.StepCount(), 150);
}

// Two conversions of this process (picture and sound encoded, packets written) run to their end while
// another thread holds "AVMutex": only the libraries' one-time set-up, done here first, takes it.
TEST_F(ConverterTest, ConversionsInOneProcessDoNotWaitForTheLock)
{
    // Runs the one-time library set-up before the holder thread takes the mutex, so that the only
    // place that needs the lock is already done.
    LoadAVLibraries();
    std::promise<void> held, release;
    std::shared_future<void> releaseNow = release.get_future().share();
    // Holds the mutex from the moment `held` is signalled until `release` is set, which covers the
    // whole time both conversions run.
    std::thread holder([&] {
        TAVMutexLock lock;
        held.set_value();
        releaseNow.wait();
    });
    held.get_future().wait();
    const std::string outputs[] = {tmp_.file("a.mp4"), tmp_.file("b.mkv")};
    std::vector<std::future<std::string>> runs;
    for (const std::string& out : outputs)
        runs.push_back(std::async(std::launch::async, [&, out] {
            TAVConverter c;
            c.InputFiles.Add(clip_);
            c.OutputFiles.Add(out);
            return Convert(c);
        }));
    bool inTime = true;
    for (auto& run : runs)
        inTime = inTime && run.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    release.set_value();  // a conversion that waits for the lock ends now, and the test fails below
    holder.join();
    EXPECT_TRUE(inTime) << "a conversion waited for the lock another thread held";
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].get(), "");
        EXPECT_NEAR(testsupport::ProbeDuration(outputs[i]), 6.0, 0.15) << outputs[i];
        EXPECT_EQ(testsupport::CountFrames(outputs[i]), 150) << outputs[i];
    }
}

TEST_F(ConverterTest, MaxFramesLimitsVideoAndKeepsFullAudio)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    // 100 frames at 25 frames per second is 4 s of picture, while the sound is still expected to
    // last the full 6 s.
    c.ConvertOptions().VideoOptions().MaxFrames = 100;
    ASSERT_EQ(Convert(c), "");
    EXPECT_EQ(testsupport::CountFrames(out_), 100);
    EXPECT_NEAR(Num(ProbeEntry(out_, "stream=duration", "a:0")), 6.0, 0.15);
    // The first counter belongs to the video stream, which is the one the frame limit applies to.
    ASSERT_EQ(c.LastStreamCounters().size(), 2u);
    EXPECT_EQ(c.LastStreamCounters()[0].FramesWritten, 100);
}

TEST_F(ConverterTest, StartTimeSeekStartsOutputNearZero)
{
    // The clip with a key frame every second is used so that a seek to 2 s lands on a key frame.
    TAVConverter& c = Make(gopClip_, "out.mp4");
    // The time is given in microseconds: 2000000 is 2 s, so 4 s of the 6 s clip should remain,
    // with timestamps shifted to start at 0.
    c.ConvertOptions().StartTime = 2000000;
    ASSERT_EQ(Convert(c), "");
    EXPECT_NEAR(Num(ProbeEntry(out_, "format=start_time")), 0.0, 0.05);
    EXPECT_NEAR(Num(ProbeEntry(out_, "stream=start_time", "v:0")), 0.0, 0.05);
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 4.0, 0.15);
}

TEST_F(ConverterTest, RecordingTimeLimitsDurationAndZeroMeansWhole)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    // 2500000 microseconds is 2.5 s.
    c.ConvertOptions().RecordingTime = 2500000;
    ASSERT_EQ(Convert(c), "");
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 2.5, 0.1);

    // Make has replaced `out_` with whole.mp4, so the probe below reads the second output and not
    // the first.
    TAVConverter& c2 = Make(clip_, "whole.mp4");
    c2.ConvertOptions().RecordingTime = 0;
    ASSERT_EQ(Convert(c2), "");
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 6.0, 0.15);
}

TEST_F(ConverterTest, RecordingTimeEndsAnEndlessInput)
{
    // The input is a lavfi source description rather than a file, and it produces pictures without
    // end; only the 1 s recording time can end this conversion.
    TAVConverter& c = Make("testsrc=size=160x120:rate=25", "out.mkv");
    c.ConvertOptions().InputFormats.Add("lavfi");
    c.ConvertOptions().RecordingTime = 1000000;
    ASSERT_EQ(Convert(c), "");
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 1.0, 0.1);
}

TEST_F(ConverterTest, LimitFileSizeClosesTheOutputAtTheLimit)
{
    // An 8 s, 640x480 AVI with high-quality MPEG-4 and uncompressed PCM sound, so the file grows
    // well past 1,000,000 bytes long before the source ends.
    std::string big = tmp_.file("big.avi");
    ASSERT_TRUE(testsupport::MakeClip(
        big,
        {.seconds = 8, .width = 640, .height = 480, .codecArgs = {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le"}}));
    TAVConverter& c = Make(big, "out.avi");
    c.ConvertOptions().VideoOptions().VideoCodecName = "mpeg4";
    c.ConvertOptions().VideoOptions().Bitrate = 4000000;
    c.ConvertOptions().LimitFileSize = 1000000;
    ASSERT_EQ(Convert(c), "");
    auto size = int64_t(fs::file_size(out_));
    // The output may pass the limit, by up to 30 % here, but it must stop early: less than 7 s of
    // the 8 s source.
    EXPECT_GE(size, 1000000);
    EXPECT_LT(size, 1300000);
    EXPECT_LT(testsupport::ProbeDuration(out_), 7.0);
}

// Mean of the red, green and blue bytes of the first decoded frame.
std::array<double, 3> FirstFrameMean(const std::string& path)
{
    // Decodes only the first picture as packed 8-bit RGB, three bytes per pixel, written to
    // stdout.
    auto r = testsupport::Run(
        {"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    std::array<double, 3> sum{0, 0, 0};
    // Counts whole pixels only, so a trailing byte or two that do not complete a pixel are left
    // out of the means.
    size_t n = r.out.size() / 3;
    for (size_t i = 0; i < n * 3; i++)
        sum[i % 3] += (unsigned char)r.out[i];
    for (auto& v : sum)
        v = n ? v / double(n) : -1;
    return sum;
}

TEST_F(ConverterTest, BufferModifiedDecidesWhetherPaintingReachesTheEncoder)
{
    // The same painting runs twice. It should reach the file only when the handler reports the
    // buffer as modified.
    for (bool setFlag : {true, false}) {
        TAVConverter& c = Make(clip_, setFlag ? "painted.mp4" : "unpainted.mp4");
        c.ConvertOptions().RecordingTime = 1000000;
        int calls = 0;
        bool bottomUpOk = true;
        // This is called once for each picture with a 4-byte-per-pixel buffer. The flag set on
        // `bottomUpOk` records any picture whose size is not 320x240 or whose timestamp is
        // negative.
        c.OnVideoBuffer = [&](TAVConverter*, TAVBitmap& bmp, double ts, bool& modified) {
            uint8_t* buf = bmp.Buffer();
            const int w = bmp.VideoWidth(), h = bmp.VideoHeight();
            calls++;
            if (w != 320 || h != 240 || ts < 0)
                bottomUpOk = false;
            // In BGRA order, byte 2 is red, so red is 255 while blue and green are 0, and alpha is
            // fully opaque.
            for (int i = 0; i < w * h; i++) {  // pure red in BGRA
                buf[i * 4 + 0] = 0;
                buf[i * 4 + 1] = 0;
                buf[i * 4 + 2] = 255;
                buf[i * 4 + 3] = 255;
            }
            modified = setFlag;
        };
        ASSERT_EQ(Convert(c), "");
        // At least 25 calls, one second of pictures at 25 frames per second, matching the 1 s
        // recording time.
        EXPECT_GE(calls, 25);
        EXPECT_TRUE(bottomUpOk);
        auto mean = FirstFrameMean(out_);
        if (setFlag) {
            // `mean` is in RGB order from FirstFrameMean, so index 0 is red.
            EXPECT_GT(mean[0], 200);
            EXPECT_LT(mean[1], 40);
            EXPECT_LT(mean[2], 40);
        } else {
            // Without the flag, the source picture is encoded, and it must not come out as the
            // painted red.
            EXPECT_FALSE(mean[0] > 200 && mean[1] < 40 && mean[2] < 40);
        }
    }
}

TEST_F(ConverterTest, BitmapIsBottomUpBgra)
{
    // A frame whose top half is white and bottom half black.
    std::string src = tmp_.file("halves.mp4");
    // A 64x64 picture, white on top and filled black from row 32 down. It lasts 0.4 s, which is 10
    // pictures at 25 per second.
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i",
         "color=white:size=64x64:rate=25:duration=0.4,drawbox=x=0:y=32:w=64:h=32:color=black:t=fill", "-c:v", "libx264",
         "-pix_fmt", "yuv420p", src}));
    TAVConverter& c = Make(src, "out.mp4");
    int firstRowMean = -1, lastRowMean = -1;
    c.OnVideoBuffer = [&](TAVConverter*, TAVBitmap& bmp, double, bool&) {
        // Measures only the first picture; the first call sets `firstRowMean` to a value of 0 or
        // more, so every later call returns at once.
        if (firstRowMean >= 0)
            return;
        uint8_t* buf = bmp.Buffer();
        const int w = bmp.VideoWidth(), h = bmp.VideoHeight();
        long a = 0, b = 0;
        for (int x = 0; x < w; x++) {
            // Byte 1 of each BGRA pixel is green, enough to tell white from black. With the sizes
            // widened to size_t, the last row of 64x64 starts at 63*64*4 = 16128.
            a += buf[x * 4 + 1];
            b += buf[size_t(h - 1) * size_t(w) * 4 + size_t(x) * 4 + 1];
        }
        firstRowMean = int(a / w);
        lastRowMean = int(b / w);
    };
    ASSERT_EQ(Convert(c), "");
    EXPECT_LT(firstRowMean, 40);  // memory row 0 is the picture's bottom (black)
    EXPECT_GT(lastRowMean, 200);  // the last memory row is the picture's top (white)
}

TEST_F(ConverterTest, ThreeGppWithAmrNbAudio)
{
    TAVConverter& c = Make(clip_, "out.3gp");
    auto& o = c.ConvertOptions();
    // H.263 accepts only a few fixed picture sizes; 176x144 is one of them.
    o.VideoOptions().VideoCodecName = "h263";
    o.VideoOptions().FrameWidth = 176;
    o.VideoOptions().FrameHeight = 144;
    // AMR narrow-band sound is 8000 Hz mono, set below together with a 12000 bit/s rate.
    o.AudioOptions().AudioCodecName = "libopencore_amrnb";
    o.AudioOptions().AudioSampleRate = 8000;
    o.AudioOptions().AudioChannels = 1;
    o.AudioOptions().Bitrate = 12000;
    ASSERT_EQ(Convert(c), "");
    EXPECT_EQ(ProbeEntry(out_, "format=format_name").find("3gp") != std::string::npos, true);
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "a:0"), "amr_nb");
    EXPECT_EQ(ProbeEntry(out_, "stream=sample_rate", "a:0"), "8000");
    EXPECT_EQ(ProbeEntry(out_, "stream=channels", "a:0"), "1");
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "v:0"), "h263");
    EXPECT_NEAR(Num(ProbeEntry(out_, "stream=duration", "a:0")), 6.0, 0.2);
    // The audio decodes.
    auto r = testsupport::Run({"ffmpeg", "-v", "error", "-i", out_, "-map", "0:a", "-f", "null", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(ConverterTest, UnknownEncoderNameKeepsItsMessage)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    c.ConvertOptions().AudioOptions().AudioCodecName = "libnosuchcodec";
    // The message names the output file. The option keeps the bad codec name afterwards rather
    // than being cleared.
    EXPECT_EQ(Convert(c), "Unknown Codec Name libnosuchcodec (" + out_ + ")");
    EXPECT_FALSE(c.ConvertOptions().AudioOptions().AudioCodecName.empty());
}

TEST_F(ConverterTest, StreamCopyToMatroska)
{
    TAVConverter& c = Make(clip_, "out.mkv");
    // The mixed-case spelling checks that "copy" is matched without regard to case. The H.264
    // stream and its 150 frames are then expected unchanged.
    c.ConvertOptions().VideoOptions().VideoCodecName = "CoPy";
    c.ConvertOptions().AudioOptions().AudioStreamCopy = true;
    ASSERT_EQ(Convert(c), "");
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(testsupport::CountFrames(out_), 150);
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 6.0, 0.15);
}

// The packets of one stream as ffprobe reads them; -1 when it cannot.
int CountPackets(const std::string& file, const std::string& stream)
{
    // With -count_packets, ffprobe reads the whole stream and prints its packet count as a bare
    // CSV value.
    testsupport::RunResult r = testsupport::Run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", stream,
                                                 "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", file});
    // Returns -1 when ffprobe fails or prints nothing. std::atoi reads the leading digits and
    // stops at the line break.
    return r.exitCode == 0 && !r.out.empty() ? std::atoi(r.out.c_str()) : -1;
}

TEST_F(ConverterTest, UntrimmedStreamCopyKeepsThePacketsBeforeZero)
{
    // B-frames put the first pictures' decoding times before zero, and AAC's first packet (its encoder
    // delay) lies before zero too.
    const std::string source = tmp_.file("bframes.mp4");
    ASSERT_TRUE(testsupport::MakeClip(source, {.seconds = 4,
                                               .codecArgs = {"-c:v", "libx264", "-preset", "veryfast", "-g", "25",
                                                             "-pix_fmt", "yuv420p", "-c:a", "aac"}}));
    struct Case {
        const char* name;
        int64_t start;  // microseconds
        bool everyPacket;
    };
    // "untrimmed" starts at 0 and must keep every packet, including those timed before zero.
    // "trimmed" starts at 2 s of the 4 s source and must drop many packets.
    for (const Case& c : {Case{"untrimmed", 0, true}, Case{"trimmed", 2000000, false}}) {
        SCOPED_TRACE(c.name);
        TAVConverter& conv = Make(source, std::string(c.name) + ".mkv");
        conv.ConvertOptions().VideoOptions().VideoStreamCopy = true;
        conv.ConvertOptions().AudioOptions().AudioStreamCopy = true;
        conv.ConvertOptions().StartTime = c.start;
        ASSERT_EQ(Convert(conv), "");
        for (const char* stream : {"v:0", "a:0"}) {
            const int in = CountPackets(source, stream), out = CountPackets(out_, stream);
            if (c.everyPacket)
                EXPECT_EQ(out, in) << stream;
            else
                EXPECT_LT(out, in * 3 / 4) << stream;
        }
    }
}

TEST_F(ConverterTest, VideoSyncPassThroughKeepsEveryFrame)
{
    TAVConverter& c = Make(clip_, "out.mkv");
    // Video sync method 0 is expected to pass every decoded frame through, so all 150 frames
    // remain.
    c.ConvertOptions().VideoOptions().SetVideoSyncMethod(0);
    ASSERT_EQ(Convert(c), "");
    EXPECT_EQ(testsupport::CountFrames(out_), 150);
}

TEST_F(ConverterTest, ScalingDeinterlaceFiltersAndMetadata)
{
    // The output lies two folders deep in the test folder, and neither folder exists before the
    // conversion.
    TAVConverter& c = Make(clip_, "sub/dir/out.mp4");
    auto& o = c.ConvertOptions();
    o.VideoOptions().FrameWidth = 160;
    o.VideoOptions().FrameHeight = 120;
    o.VideoOptions().Deinterlace = true;
    o.FilterOptions().VideoFilters = "hflip";
    o.AudioOptions().AudioSampleRate = 22050;
    o.AudioOptions().AudioChannels = 1;
    o.MetaData.Add("comment=made by a test");
    // Cut to 1 s so that the many filter and format checks run quickly.
    o.RecordingTime = 1000000;
    ASSERT_EQ(Convert(c), "");  // the missing folders are created
    EXPECT_EQ(ProbeEntry(out_, "stream=width", "v:0"), "160");
    EXPECT_EQ(ProbeEntry(out_, "stream=height", "v:0"), "120");
    EXPECT_EQ(ProbeEntry(out_, "stream=sample_rate", "a:0"), "22050");
    EXPECT_EQ(ProbeEntry(out_, "stream=channels", "a:0"), "1");
    EXPECT_EQ(ProbeEntry(out_, "format_tags=comment"), "made by a test");
    // The derived lines stay in the output options.
    EXPECT_EQ(o.OutputOptions.IndexOfName("threads"), -1);
}

// The decoded pictures of a file, one hash per picture, in order (timestamps left out).
std::vector<std::string> PictureHashes(const std::string& path)
{
    testsupport::RunResult r =
        testsupport::Run({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    std::vector<std::string> hashes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.rfind(',') + 1));
    return hashes;
}

TEST_F(ConverterTest, DeinterlacerChangesOnlyPicturesFlaggedInterlaced)
{
    // The same moving picture coded once as interlaced fields and once as progressive frames; the
    // output encoder is lossless, so any change to a picture is the deinterlacer's.
    struct Case {
        const char* name;
        bool interlacedSource;
        bool deinterlace;
        bool picturesKept;
    };
    // Only the second case must change pictures: the deinterlacer leaves progressive pictures
    // alone, and interlaced pictures stay exact when it is off.
    const Case cases[] = {
        {"progressive source, deinterlacer on", false, true, true},
        {"interlaced source, deinterlacer on", true, true, false},
        {"interlaced source, deinterlacer off", true, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string source = tmp_.file(k.interlacedSource ? "interlaced.mpg" : "progressive.mpg");
        // One second of 64x48 at 25 per second gives the 25 pictures that the size check below
        // expects.
        std::vector<std::string> coding = {"-f",         "lavfi", "-i", "testsrc2=s=64x48:r=25", "-t", "1", "-c:v",
                                           "mpeg2video", "-q:v",  "2"};
        if (k.interlacedSource)
            coding.insert(coding.end(), {"-flags", "+ildct+ilme", "-top", "1"});
        coding.push_back(source);
        ASSERT_TRUE(testsupport::Ffmpeg(coding));

        TAVConverter& c = Make(source, "out.mkv");
        // FFV1 is lossless, so an unchanged picture gives the same hash as in the source.
        c.ConvertOptions().VideoOptions().VideoCodecName = "ffv1";
        c.ConvertOptions().VideoOptions().Deinterlace = k.deinterlace;
        ASSERT_EQ(Convert(c), "");
        std::vector<std::string> in = PictureHashes(source), out = PictureHashes(out_);
        ASSERT_EQ(in.size(), 25u);
        ASSERT_EQ(out.size(), in.size());
        size_t same = 0;
        for (size_t i = 0; i < in.size(); ++i)
            same += in[i] == out[i];
        if (k.picturesKept)
            EXPECT_EQ(same, in.size());
        else
            EXPECT_LT(same, in.size() / 2);
    }
}

TEST_F(ConverterTest, DerivedOutputOptionsAreAdded)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    auto& o = c.ConvertOptions();
    o.AudioOptions().Bitrate = 96000;
    o.VideoOptions().Bitrate = 300000;
    // Bit rates and the thread count set here are expected to appear afterwards as "ab", "b" and
    // "threads" lines in the output options.
    o.ThreadCount = 2;
    o.RecordingTime = 1000000;
    ASSERT_EQ(Convert(c), "");
    EXPECT_EQ(o.OutputOptions.Value("ab"), "96000");
    EXPECT_EQ(o.OutputOptions.Value("b"), "300000");
    EXPECT_EQ(o.OutputOptions.Value("threads"), "2");
    double abr = Num(ProbeEntry(out_, "stream=bit_rate", "a:0"));
    // The probed audio rate may differ from the requested 96000 by up to 20000 bit/s.
    EXPECT_NEAR(abr, 96000, 20000);
}

TEST_F(ConverterTest, StopEndsTheLoopAndStillFinalisesTheFile)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    int steps = 0, stopped = 0;
    c.OnProgress = [&](TAVConverter* s) {
        // Asks for a stop on the 60th progress call, well before the clip's end, so the output
        // must be shorter than 5 s but still longer than 0.1 s.
        if (++steps == 60)
            s->RequestStop();
    };
    c.OnStopped = [&](TAVConverter*) { stopped++; };
    ASSERT_EQ(Convert(c), "");
    EXPECT_EQ(stopped, 1);
    double d = testsupport::ProbeDuration(out_);
    EXPECT_GT(d, 0.1);
    EXPECT_LT(d, 5.0);
    // A full decode into the null muxer exits with 0 only if the stopped file was written out
    // completely enough to read.
    auto r = testsupport::Run({"ffmpeg", "-v", "error", "-i", out_, "-f", "null", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(ConverterTest, ProgressFiguresGrowDuringTheLoop)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    double lastConverted = -1;
    bool monotonic = true;
    int64_t maxVideo = 0;
    // Called during the loop. It records any step where the converted time goes down, and the
    // largest video size seen while converting.
    c.OnProgress = [&](TAVConverter* s) {
        if (s->ConvertedDuration() < lastConverted)
            monotonic = false;
        lastConverted = s->ConvertedDuration();
        maxVideo = std::max(maxVideo, s->VideoSize());
    };
    ASSERT_EQ(Convert(c), "");
    EXPECT_TRUE(monotonic);
    EXPECT_GT(maxVideo, 1000);
    EXPECT_NEAR(c.Progress(), 100, 2);  // not clamped: the audio may end a little after the duration
    // VideoSize is non-zero during the loop, as `maxVideo` shows, but reads 0 once the conversion
    // has ended.
    EXPECT_EQ(c.VideoSize(), 0);        // reset after the end
}

TEST_F(ConverterTest, TwoPassWritesAndReadsThePassLog)
{
    // The pass log is named after the output stream and lives in the current folder.
    testsupport::CurrentDirScope inTmp(tmp_.path());
    // Pass 1 writes the log and pass 2 reads it. Both run in the temporary folder, so the log
    // appears there under the fixed name checked below.
    for (int pass : {1, 2}) {
        TAVConverter& c = Make(clip_, pass == 1 ? "pass1.avi" : "pass2.avi");
        c.ConvertOptions().VideoOptions().VideoCodecName = "mpeg4";
        c.ConvertOptions().VideoOptions().Bitrate = 200000;
        c.ConvertOptions().VideoOptions().SetPass(pass);
        c.ConvertOptions().RecordingTime = 2000000;
        ASSERT_EQ(Convert(c), "") << "pass " << pass;
        ASSERT_TRUE(fs::exists(tmp_.file("ffmpeg2pass-0.log")));
        EXPECT_GT(fs::file_size(tmp_.file("ffmpeg2pass-0.log")), 0u);
    }
    // `out_` is pass2.avi now: 2 s at 25 frames per second is 50 frames.
    EXPECT_EQ(testsupport::CountFrames(out_), 50);
}

TEST_F(ConverterTest, OutputFolderStartingWithStreamIsNotCreated)
{
    testsupport::CurrentDirScope inTmp(tmp_.path());
    conv_ = std::make_unique<TAVConverter>();
    conv_->InputFiles.Add(clip_);
    // A relative path, resolved against the temporary folder that `inTmp` made current.
    conv_->OutputFiles.Add("streamdir/out.mp4");
    // Unlike "sub/dir" in ScalingDeinterlaceFiltersAndMetadata, this folder is not created, and
    // the conversion fails with the system's message.
    EXPECT_EQ(Convert(*conv_), "Could not write to file streamdir/out.mp4: No such file or directory");
    EXPECT_FALSE(fs::exists(tmp_.file("streamdir")));
}

// PNG pictures in AVI whose fifth picture has its signature destroyed: the decoder rejects it.
// A 2 s AVI of PNG pictures whose picture number `from` on (up to `count` pictures) cannot be decoded.
std::string MakeCorruptPngAvi(const std::string& src, int from = 5, int count = 1)
{
    // 2 s at 10 pictures per second gives 20 PNG pictures, each starting with the PNG signature.
    if (!testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-c:v", "png", src}))
        return "";
    std::string data;
    {
        std::ifstream in(src, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string sig = "\x89PNG";
    size_t pos = 0;
    // Each find starts one byte after the last hit, so after `from` rounds `pos` holds the
    // `from`-th signature found after offset 0, or npos if there are fewer.
    for (int i = 0; i < from && pos != std::string::npos; i++)
        pos = data.find(sig, pos + 1);
    int corrupted = 0;
    // Zeroes 16 bytes at each of up to `count` signatures in a row. `corrupted` counts how many
    // were actually reached before the data ran out.
    for (; corrupted < count && pos != std::string::npos; corrupted++, pos = data.find(sig, pos + 1))
        for (size_t k = 0; k < 16; k++)
            data[pos + k] = 0;
    // Returns "" when no signature was damaged, so the caller's ASSERT_FALSE(src.empty()) stops
    // the test.
    if (corrupted == 0)
        return "";
    std::ofstream out(src, std::ios::binary | std::ios::trunc);
    out << data;
    return src;
}

TEST_F(ConverterTest, FFmpegErrorTextFollowsTheMessageAndIsLogged)
{
    // The fixed text first, then what the system or FFmpeg reported; the same line is logged.
    conv_ = std::make_unique<TAVConverter>();
    conv_->InputFiles.Add(clip_);
    // `clip_` is a regular file, so treating it as a folder fails with "Not a directory".
    conv_->OutputFiles.Add(clip_ + "/out.mp4");  // a file stands where the folder should be
    std::vector<std::string> errors;
    conv_->OnLog = [&](TAVConverter*, int level, const std::string& text) {
        // Keeps only lines at level 16 or lower, the range the llError test below expects for its
        // log lines.
        if (level <= 16)
            errors.push_back(text);
    };
    std::string msg = Convert(*conv_);
    EXPECT_EQ(msg, "Could not write to file " + clip_ + "/out.mp4: Not a directory");
    bool found = false;
    for (const std::string& line : errors)
        found = found || line.rfind(msg, 0) == 0;
    EXPECT_TRUE(found) << "no log line \"" << msg << "\"";
    EXPECT_EQ(conv_->LastErrorMessage().rfind(msg, 0), 0u) << conv_->LastErrorMessage();
}

TEST_F(ConverterTest, TimestampRepairsAreLoggedAtVerboseLevel)
{
    // Two transport streams read as one: the second starts over at time 0, a discontinuity the
    // reader repairs by moving the input's offset.
    std::string a = tmp_.file("a.ts"), b = tmp_.file("b.ts");
    for (const std::string& part : {a, b})
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=12", "-c:v",
                                         "mpeg2video", "-f", "mpegts", part}));
    // The "concat:" form joins the two files into one input byte stream, so the second part's
    // timestamps restart at 0 mid-input.
    TAVConverter& c = Make("concat:" + a + "|" + b, "out.mkv");
    c.ConvertOptions().VideoOptions().VideoCodecName = "mpeg4";
    std::vector<std::string> verbose;
    // The same converter runs twice: at llInfo, no verbose discontinuity line may reach OnLog, and
    // at llVerbose at least one must.
    for (TAVLogLevel level : {llInfo, llVerbose}) {
        verbose.clear();
        c.LogLevel = level;
        c.OnLog = [&](TAVConverter*, int lineLevel, const std::string& text) {
            // Level 40 is the level this test takes for verbose lines; the text names stream #0:0,
            // the video.
            if (lineLevel == 40 && text.find("timestamp discontinuity on stream #0:0") != std::string::npos)
                verbose.push_back(text);
        };
        ASSERT_EQ(Convert(c), "");
        if (level == llInfo) {
            EXPECT_TRUE(verbose.empty());
        }
    }
    EXPECT_FALSE(verbose.empty());
    // Two 12 s parts give 24 s once the discontinuity is repaired.
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 24.0, 0.5);
}

TEST_F(ConverterTest, CorruptPacketsArePassedOverAndNoted)
{
    // Pictures 5 to 7 (from 0.4 s, the next good one at 0.7 s) do not decode: the rest is converted,
    // and the stretch is noted with the file's name.
    std::string src = MakeCorruptPngAvi(tmp_.file("png.avi"), 5, 3);
    ASSERT_FALSE(src.empty());
    TAVConverter& c = Make(src, "out.mkv");
    c.ConvertOptions().VideoOptions().VideoCodecName = "mpeg4";
    ASSERT_EQ(Convert(c), "");
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 2.0, 0.2);
    // One record for one run of consecutive bad pictures; its Missing is the stretch's length, To
    // minus From.
    ASSERT_EQ(c.SourceDamage().size(), 1u);
    const TAVConverter::TSourceDamage& d = c.SourceDamage()[0];
    EXPECT_EQ(d.FileName, src);
    EXPECT_NEAR(d.From, 0.4, 0.11);
    EXPECT_NEAR(d.To, 0.7, 0.11);
    EXPECT_NEAR(d.Missing, d.To - d.From, 1e-9);
}

TEST_F(ConverterTest, FailureInTheLoopOfTwoInputsStopsTheReaderThreads)
{
    // Two inputs are read by reader threads; a failure in the loop (here a picture handler that
    // throws) ends it by an exception, and the readers must be gone before the inputs are closed, so
    // the converter can run again.
    TAVConverter& c = Make(clip_, "two.mkv");
    // The same clip is added twice, giving two inputs and so the reader threads that this test is
    // about.
    c.InputFiles.Add(clip_);
    c.ConvertOptions().VideoOptions().VideoCodecName = "mpeg4";
    c.ConvertOptions().StreamMaps.Add("0:v");
    c.ConvertOptions().StreamMaps.Add("1:a");
    c.OnVideoBuffer = [](TAVConverter*, TAVBitmap&, double timeStamp, bool&) {
        // Throws only after 1 s of pictures, so the failure happens inside the conversion loop and
        // not during set-up.
        if (timeStamp > 1)
            throw TAVConvertError("picture refused");
    };
    // The exception's text comes back with the output's name appended.
    EXPECT_EQ(Convert(c), "picture refused (" + out_ + ")");
    EXPECT_FALSE(c.ReaderThreadsRunning());
    c.OnVideoBuffer = nullptr;

    // Reuses the same converter. A second, error-free run succeeding here shows the first failure
    // left no reader thread or open input behind.
    c.InputFiles.Clear();
    c.InputFiles.Add(clip_);
    c.InputFiles.Add(clip_);
    c.ConvertOptions().StreamMaps.Clear();
    c.ConvertOptions().StreamMaps.Add("0:v");
    c.ConvertOptions().StreamMaps.Add("1:a");
    EXPECT_EQ(Convert(c), "");
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 6.0, 0.3);
}

TEST_F(ConverterTest, ConcatOfTwoInputsThroughAComplexGraph)
{
    TAVConverter& c = Make(clip_, "joined.mp4");
    c.InputFiles.Add(gopClip_);
    // The two 6 s clips are joined end to end, giving 12 s and 150 + 150 = 300 frames.
    c.ConvertOptions().FilterOptions().ComplexFilters.Add("[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[v][a]");
    ASSERT_EQ(Convert(c), "");
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 12.0, 0.2);
    EXPECT_EQ(testsupport::CountFrames(out_), 300);
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "a:0"), "aac");
}

TEST_F(ConverterTest, TextSubtitlesAreReEncodedForTheContainer)
{
    std::string srt = tmp_.file("s.srt");
    {
        std::ofstream f(srt);
        // Two SubRip cues, the second from 2 s to 3 s, so both fall inside the 4 s source made
        // below.
        f << "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,000\nWorld\n";
    }
    std::string src = tmp_.file("withsubs.mkv");
    ASSERT_TRUE(testsupport::Ffmpeg({"-i", clip_, "-i", srt, "-map", "0", "-map", "1", "-c:v", "copy", "-c:a", "copy",
                                     "-c:s", "srt", "-t", "4", src}));
    TAVConverter& c = Make(src, "out.mkv");
    ASSERT_EQ(Convert(c), "");
    // The text subtitles come out as ASS in Matroska. Reading them back as SRT must still show the
    // second cue's text.
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "s:0"), "ass");
    auto r = testsupport::Run({"ffmpeg", "-v", "error", "-i", out_, "-map", "0:s", "-f", "srt", "-"});
    EXPECT_NE(r.out.find("World"), std::string::npos) << r.out;

    TAVConverter& c2 = Make(src, "nosubs.mkv");
    c2.ConvertOptions().SubtitleOptions().SubtitleDisable = true;
    ASSERT_EQ(Convert(c2), "");
    // With subtitles disabled there is no s:0 stream, and ProbeEntry returns an empty string.
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "s:0"), "");
}

TEST_F(ConverterTest, TwoInputsWithMaps)
{
    TAVConverter& c = Make(clip_, "out.mkv");
    c.InputFiles.Add(gopClip_);
    // Picture from the first input and sound from the second, in that order, as the codec type
    // checks below expect.
    c.ConvertOptions().StreamMaps.Add("0:v");
    c.ConvertOptions().StreamMaps.Add("1:a");
    c.ConvertOptions().RecordingTime = 2000000;
    ASSERT_EQ(Convert(c), "");
    EXPECT_NEAR(testsupport::ProbeDuration(out_), 2.0, 0.15);
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_type", "0"), "video");
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_type", "1"), "audio");
}

// ------------------------------------------------------------------ set-up messages

// Each set-up failure keeps its fixed message and names the file it concerns: the input being opened,
// otherwise the output (messages that already hold a name get none added).
TEST_F(ConverterTest, SetUpMessagesNameTheirFile)
{
    enum Named { kOutput, kInput, kAsIs };
    struct Case {
        const char* message;
        Named named;
        std::function<void(TAVConverter&)> set;
    };
    // Each case applies one bad setting to a working mp4-to-mkv job. `named` says which file's
    // name the message must end with, in parentheses.
    const std::vector<Case> cases = {
        {"At least one input file must be specified", kOutput, [](TAVConverter& c) { c.InputFiles.Clear(); }},
        {"Unknown Output format nosuchformat", kOutput,
         [](TAVConverter& c) { c.ConvertOptions().OutputFormat = "nosuchformat"; }},
        {"Unknow input format nosuchdemuxer ", kInput,
         [](TAVConverter& c) { c.ConvertOptions().InputFormats.Add("nosuchdemuxer "); }},
        {"", kAsIs, [](TAVConverter& c) { c.ConvertOptions().InputFormats.Add("   "); }},  // blanks: probed
        {"Invalid input file index:3", kOutput,
         [](TAVConverter& c) {
             // With two inputs, index 3 is out of range.
             c.InputFiles.Add(c.InputFiles[0]);
             c.ConvertOptions().StreamMaps.Add("3:v");
         }},
        {"-acodec copy and -vol are incompatible (frames are not decoded)", kOutput,
         [](TAVConverter& c) {
             c.ConvertOptions().AudioOptions().AudioStreamCopy = true;
             // A volume change needs decoded sound, which stream copy does not provide.
             c.ConvertOptions().AudioOptions().AudioVolume = 300;
         }},
        {"simple filtergraph does not have exactly one input and output", kOutput,
         [](TAVConverter& c) { c.ConvertOptions().FilterOptions().VideoFilters = "split[a][b]"; }},
        {"Invalid file index in filtergraph description", kOutput,
         [](TAVConverter& c) {
             c.InputFiles.Add(c.InputFiles[0]);
             // Only inputs 0 and 1 exist, so [5:v] refers to no file.
             c.ConvertOptions().FilterOptions().ComplexFilters.Add("[5:v]null[out]");
         }},
        {"Unknown bitstream filter", kOutput,
         [](TAVConverter& c) { c.ConvertOptions().FilterOptions().VideoBitstreamFilters = "nosuchbsf"; }},
        {"Invalid codec type", kOutput,
         [](TAVConverter& c) { c.ConvertOptions().VideoOptions().VideoCodecName = "aac"; }},
        {"Specified program id not found", kInput, [](TAVConverter& c) { c.ConvertOptions().ProgramID = 77; }},
        {"Output file does not contain any stream", kOutput,
         [](TAVConverter& c) {
             // With both picture and sound off, and no subtitles in the source, nothing is left to
             // write.
             c.ConvertOptions().VideoOptions().VideoDisable = true;
             c.ConvertOptions().AudioOptions().AudioDisable = true;
         }},
    };
    for (const Case& k : cases) {
        TAVConverter& c = Make(clip_, "out.mkv");
        k.set(c);
        std::string expected = k.message;
        if (k.named == kOutput)
            expected += " (" + out_ + ")";
        else if (k.named == kInput)
            expected += " (" + clip_ + ")";
        // For example, the first case must give "At least one input file must be specified (" +
        // out_ + ")".
        EXPECT_EQ(Convert(c), expected);
    }
    // Messages that name a file already stay as they are.
    {
        std::string missing = tmp_.file("missing.mp4");
        TAVConverter& c = Make(missing, "out.mp4");
        std::string msg = Convert(c);
        // The middle of this message holds an error number, so only the start and the end are
        // compared.
        EXPECT_EQ(msg.rfind("Could not open file:" + missing + " error(-", 0), 0u) << msg;
        EXPECT_EQ(msg.substr(msg.size() - std::string(")!: No such file or directory").size()),
                  ")!: No such file or directory")
            << msg;
    }
    {
        TAVConverter& c = Make(clip_, "noextension");
        // Without an extension, no muxer can be chosen for the output.
        EXPECT_EQ(Convert(c), "Unable to find a suitable output format for " + out_ + ": Invalid argument");
    }
}

TEST_F(ConverterTest, NotAMediaFileFailsWithoutCrash)
{
    std::string junk = tmp_.file("junk.mp4");
    {
        std::ofstream f(junk, std::ios::binary);
        // 100000 bytes made by arithmetic rather than by any muxer. The test asks only for an
        // error message, with no crash.
        for (int i = 0; i < 100000; i++)
            f.put(char(i * 7919 % 251));
    }
    TAVConverter& c = Make(junk, "out.mp4");
    std::string msg = Convert(c);
    EXPECT_FALSE(msg.empty());
}

TEST_F(ConverterTest, UnwritableOutputFails)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    c.OutputFiles.Clear();
    // A path under /proc whose folder does not exist, so the output cannot be created.
    c.OutputFiles.Add("/proc/movelta-no/out.mp4");
    EXPECT_EQ(Convert(c), "Could not write to file /proc/movelta-no/out.mp4: No such file or directory");
}

TEST_F(ConverterTest, StreamMapsSelectStreamsAndMustMatchTheStreamCount)
{
    std::string two = tmp_.file("two.mkv");
    // The source has three streams: one video and two audio.
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-i", clip_, "-i", clip_, "-map", "0:v", "-map", "0:a", "-map", "1:a", "-c", "copy", "-t", "1", two}));
    {
        TAVConverter& c = Make(two, "out.mkv");
        // A single map against this source gives the stream-map count message, naming the output.
        c.ConvertOptions().StreamMaps.Add("0:a");
        std::string msg = Convert(c);
        EXPECT_EQ(msg, "Number of stream maps must match number of output streams (" + out_ + ")");
    }
    {
        TAVConverter& c = Make(two, "out.mkv");
        c.ConvertOptions().StreamMaps.Add("0:1");
        // "0:1" is the first audio stream; the upper-case V is accepted as v. The output streams
        // follow the maps' order: audio, then video.
        c.ConvertOptions().StreamMaps.Add("0:V");  // lower-cased
        ASSERT_EQ(Convert(c), "");
        EXPECT_EQ(ProbeEntry(out_, "stream=codec_type", "0"), "audio");
        EXPECT_EQ(ProbeEntry(out_, "stream=codec_type", "1"), "video");
    }
}

TEST_F(ConverterTest, ComplexFilterGraphFeedsOutputs)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    // The graph's [v] output feeds the video stream, scaled to 128x96.
    c.ConvertOptions().FilterOptions().ComplexFilters.Add("[0:v]scale=128:96[v]");
    c.ConvertOptions().RecordingTime = 1000000;
    ASSERT_EQ(Convert(c), "");
    EXPECT_EQ(ProbeEntry(out_, "stream=width", "v:0"), "128");
    // Only the graph's media type (video) is taken out of the automatic selection.
    EXPECT_EQ(ProbeEntry(out_, "stream=codec_name", "a:0"), "aac");
}

TEST_F(ConverterTest, LogLinesOfErrorLevelBecomeLastErrorMessage)
{
    TAVConverter& c = Make(clip_, "out.mp4");
    // With llError, every line that reaches OnLog must be at level 16 or lower.
    c.LogLevel = llError;
    std::vector<std::string> lines;
    c.OnLog = [&](TAVConverter*, int level, const std::string& text) {
        EXPECT_LE(level, 16);
        lines.push_back(text);
    };
    c.ConvertOptions().VideoOptions().VideoCodecName = "libx264";
    // An unknown x264 preset makes opening the encoder fail; the message starts with the fixed
    // text and may go on with the details.
    c.ConvertOptions().OutputOptions.Add("preset=nosuchpreset");
    std::string msg = Convert(c);
    EXPECT_EQ(msg.rfind("Error while opening codec for output stream - maybe incorrect parameters such as bit_rate, "
                        "rate, width or height:",
                        0),
              0u);
    EXPECT_FALSE(c.LastErrorMessage().empty());
    EXPECT_FALSE(lines.empty());
}

// ------------------------------------------------------------------ graph texts

TEST(FilterText, NamesAndArguments)
{
    using namespace filtertext;
    // The first argument is the graph number; the next two are input file and stream, written as
    // "1:2".
    EXPECT_EQ(InputFilterName(0, 1, 2), "graph 0 input from stream 1:2");
    EXPECT_EQ(DeinterlaceFilterName(0, 0), "deinterlace input from stream 0:0");
    EXPECT_EQ(OutputFilterName(0, 1), "output stream 0:1");
    EXPECT_EQ(ScalerFilterName(0, 0), "scaler for output stream 0:0");
    EXPECT_EQ(AudioFormatFilterName(0, 1), "audio format for output stream 0:1");
    // The arguments map to size, pixel format, time base 1/12800, pixel aspect 1/1, scaler flags 2
    // and frame rate 25/1.
    EXPECT_EQ(VideoBufferArgs(320, 240, 0, 1, 12800, 1, 1, 2, 25, 1),
              "video_size=320x240:pix_fmt=0:time_base=1/12800:pixel_aspect=1/1:sws_param=flags=2:frame_rate=25/1");
    // The flags are printed in decimal as their sum, 2 + 524288 = 524290, and with a 0/0 frame
    // rate the frame_rate field is left out.
    EXPECT_EQ(VideoBufferArgs(320, 240, 0, 1, 25, 0, 1, 2 + 524288, 0, 0),
              "video_size=320x240:pix_fmt=0:time_base=1/25:pixel_aspect=0/1:sws_param=flags=524290");
    // A channel layout of 3 is printed in hex as 0x3. The second call, with layout 0, gives the
    // channel count of 5 instead.
    EXPECT_EQ(AudioBufferArgs(1, 44100, 44100, "fltp", 3, 2),
              "time_base=1/44100:sample_rate=44100:sample_fmt=fltp:channel_layout=0x3");
    EXPECT_EQ(AudioBufferArgs(1, 8000, 8000, "s16", 0, 5),
              "time_base=1/8000:sample_rate=8000:sample_fmt=s16:channels=5");
    // The scaler flags come last, in hex: 4 becomes 0x4.
    EXPECT_EQ(ScaleArgs(640, -2, 4), "640:-2:0x4");
    EXPECT_EQ(GraphScalerOptions(4), "flags=0x4");
    EXPECT_EQ(AudioFormatArgs("s16", "8000|16000", "0x4"),
              "sample_fmts=s16:sample_rates=8000|16000:channel_layouts=0x4:");
    // Empty sample format and layout fields are left out, but the trailing colon stays.
    EXPECT_EQ(AudioFormatArgs("", "44100", ""), "sample_rates=44100:");
    // An empty chain becomes the pass-through filter, null for video and anull for sound.
    EXPECT_EQ(VideoChainText(""), "null");
    EXPECT_EQ(AudioChainText(""), "anull");
    EXPECT_EQ(VideoChainText("hflip"), "hflip");
}

TEST(ConverterFigures, ProgressAndLeftTimeRules)
{
    // A converter that has never run: progress reads 0, and the time left reads the fixed figure
    // below.
    TAVConverter c;
    EXPECT_EQ(c.Progress(), 0);
    EXPECT_EQ(c.GetLeftTime(), 362439);
}

}  // namespace
