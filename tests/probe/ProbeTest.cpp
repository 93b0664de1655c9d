// SPDX-License-Identifier: GPL-3.0-or-later
#include "probe/AVProbe.h"

#include "ffmpeg/StreamProtocol.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

using namespace testsupport;

namespace {

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as stored. A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete once WriteFile returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Red in the upper half, blue in the lower half for the first second, then all green (0, 128, 0).
bool MakeTwoPartClip(const std::string& path, const std::string& size, std::vector<std::string> extra = {})
{
    // Two one-second 25 fps parts are joined into 50 pictures lasting 2 s. -g 1 makes every
    // picture a key frame, so a seek lands on the exact picture, and -q:v 2 keeps colours close
    // enough for ExpectColour. Extra arguments come before the output path, e.g. a container
    // format.
    std::vector<std::string> args = {"-f",
                                     "lavfi",
                                     "-i",
                                     "color=c=red:s=" + size +
                                         ":r=25:d=1,drawbox=x=0:y=ih/2:w=iw:h=ih/2:color=blue:t=fill[a];"
                                         "color=c=green:s=" +
                                         size + ":r=25:d=1[b];[a][b]concat=n=2:v=1:a=0",
                                     "-c:v",
                                     "mpeg4",
                                     "-q:v",
                                     "2",
                                     "-g",
                                     "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    return Ffmpeg(args);
}

// Blue, green, red of a 0xAARRGGBB pixel, each within a tolerance of the wanted value.
void ExpectColour(uint32_t pixel, int r, int g, int b)
{
    // Red is bits 16-23, green bits 8-15 and blue bits 0-7. The tolerance of 40 absorbs coding and
    // colour-conversion error.
    int pr = (pixel >> 16) & 0xFF, pg = (pixel >> 8) & 0xFF, pb = pixel & 0xFF;
    EXPECT_NEAR(pr, r, 40) << std::hex << pixel;
    EXPECT_NEAR(pg, g, 40) << std::hex << pixel;
    EXPECT_NEAR(pb, b, 40) << std::hex << pixel;
}

// A TAVStream over an in-memory copy of a file; Read and Seek move one shared position pos_.
class MemoryStream : public TAVStream {
public:
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
    int Read(uint8_t* buffer, int size) override
    {
        // Computed in 64 bits; n is 0 or less once pos_ has reached the end, and then Read returns
        // 0.
        int n = static_cast<int>(std::min<int64_t>(size, int64_t(bytes_.size()) - pos_));
        if (n <= 0)
            return 0;
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    int64_t Seek(int64_t offset) override
    {
        // An offset equal to the size is accepted (the end position); anything outside 0..size
        // gives -1.
        if (offset < 0 || offset > int64_t(bytes_.size()))
            return -1;
        return pos_ = offset;
    }
    int64_t Position() override { return pos_; }
    int64_t Size() override { return int64_t(bytes_.size()); }

private:
    std::string bytes_;
    int64_t pos_ = 0;
};

}  // namespace

TEST(ProbeFitToBox, KeepsAspectAndRecomputesOneSide)
{
    struct Case {
        int w, h, boxW, boxH, wantW, wantH;
    };
    // Landscape keeps the box width: 1080*160/1920 = 90. Portrait keeps the box height:
    // 1080*120/1920 = 67.5, which gives 67.
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 1920, 1080}, {1920, 1080, 160, 120, 160, 90}, {1080, 1920, 160, 120, 67, 120},
        {500, 500, 160, 120, 120, 120},  // square counts as portrait: keeps the box height
        {1920, 1080, 160, 10, 160, 90},  // a flat box: the fitted picture is taller than the box
    };
    for (const Case& c : cases) {
        TAVFittedSize s = FitToBox(c.w, c.h, c.boxW, c.boxH);
        EXPECT_EQ(s.Width, c.wantW) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(s.Height, c.wantH) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    }
}

TEST(Probe, PcmAudioOnlyFile)
{
    TempDir dir;
    std::string wav = dir.file("tone.wav");
    // The remaining ClipShape fields keep their defaults.
    ASSERT_TRUE(MakeClip(wav, {.seconds = 1.5, .video = false, .codecArgs = {"-c:a", "pcm_s16le"}}));

    TAVProbe probe;
    probe.SetFileName(wav);
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    EXPECT_EQ(probe.Format(), "wav");
    EXPECT_FALSE(probe.HasVideo());
    EXPECT_LT(probe.VideoStream(), 0);
    EXPECT_TRUE(probe.HasAudio());
    EXPECT_EQ(probe.AudioEncoderName(), "pcm_s16le");
    EXPECT_EQ(probe.SampleRate(), 44100);
    EXPECT_EQ(probe.Channels(), 2);
    EXPECT_EQ(probe.BytePerSample(), 2);
    // 44100 samples * 2 channels * 16 bits = 1411200 bits per second.
    EXPECT_EQ(probe.AudioBitrate(), 1411200);
    EXPECT_EQ(probe.StreamCount(), 1);
    EXPECT_EQ(probe.StartTime(), 0);
    EXPECT_NEAR(probe.Duration(), 1.5, 0.01);
    // EndTime is in microseconds: StartTime (0 here) plus the duration, rounded.
    EXPECT_EQ(probe.EndTime(), static_cast<int64_t>(probe.Duration() * 1000000 + 0.5));
    EXPECT_TRUE(probe.Bitmap().Empty());
    probe.NextFrame();  // no video: nothing happens
    probe.SetTimeStamp(100000);
    // Without video the time stamp stays 0.
    EXPECT_EQ(probe.TimeStamp(), 0);
    EXPECT_FALSE(probe.Eof());
}

TEST(Probe, CompressedAudioReportsDecoderBitRateAndVideoValues)
{
    TempDir dir;
    std::string avi = dir.file("clip.avi");
    ASSERT_TRUE(MakeClip(avi, {.seconds = 1,
                               .width = 320,
                               .height = 240,
                               .rate = "25",
                               .codecArgs = {"-c:v", "mpeg4", "-b:v", "400k", "-c:a", "libmp3lame", "-b:a", "96k"}}));
    TAVProbe probe;
    probe.SetFileName(avi);
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    EXPECT_TRUE(probe.HasVideo());
    EXPECT_TRUE(probe.HasAudio());
    EXPECT_EQ(probe.VideoEncoderName(), "mpeg4");
    EXPECT_EQ(probe.VideoWidth(), 320);
    EXPECT_EQ(probe.VideoHeight(), 240);
    EXPECT_DOUBLE_EQ(probe.VideoFrameRate(), 25.0);
    // The expected value is the stream bit rate read from the file itself, not the 400k asked for.
    EXPECT_EQ(probe.VideoBitrate(), std::atoi(ProbeEntry(avi, "stream=bit_rate", "v:0").c_str()));
    // The name is the decoder's (mp3float), not the encoder's that made the file.
    EXPECT_EQ(probe.AudioEncoderName(), "mp3float");
    EXPECT_EQ(probe.AudioBitrate(), 96000);
    EXPECT_EQ(probe.StreamCount(), 2);
}

TEST(Probe, WithoutPicturesTheFactsComeAloneAndNothingIsDecoded)
{
    TempDir dir;
    std::string clip = dir.file("parts.avi");
    ASSERT_TRUE(MakeTwoPartClip(clip, "64x48"));
    TAVProbe probe;
    probe.SetFileName(clip);
    // Set before activation, so this activation gathers facts only.
    probe.SetDecodesPictures(false);
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    EXPECT_TRUE(probe.HasVideo());
    EXPECT_EQ(probe.VideoEncoderName(), "mpeg4");
    EXPECT_EQ(probe.VideoWidth(), 64);
    EXPECT_EQ(probe.VideoHeight(), 48);
    EXPECT_NEAR(probe.Duration(), 2.0, 0.05);
    EXPECT_TRUE(probe.Bitmap().Empty());
    // Stepping and seeking decode nothing either.
    probe.NextFrame();
    // 1500000 µs is 1.5 s, inside the green second.
    probe.SetTimeStamp(1500000);
    EXPECT_TRUE(probe.Bitmap().Empty());
    EXPECT_FALSE(probe.Eof());

    // The switch takes effect at the next activation: the same probe then decodes the picture at the
    // time stamp it was given, in the green second.
    probe.SetActive(false);
    probe.SetDecodesPictures(true);
    probe.SetActive(true);
    ASSERT_EQ(probe.Bitmap().Width(), 64);
    // Row 5 is in the upper half, which is red during the first second, so green shows the picture
    // came from the stored 1.5 s.
    ExpectColour(probe.Bitmap().Pixel(32, 5), 0, 128, 0);
}

TEST(Probe, ThumbnailSizeFollowsTheBox)
{
    TempDir dir;
    std::string wide = dir.file("wide.mkv"), tall = dir.file("tall.mkv");
    ASSERT_TRUE(MakeClip(wide, {.seconds = 0.2, .width = 1920, .height = 1080, .audio = false}));
    ASSERT_TRUE(MakeClip(tall, {.seconds = 0.2, .width = 1080, .height = 1920, .audio = false}));
    struct Case {
        std::string file;
        int boxW, boxH, wantW, wantH;
    };
    const Case cases[] = {
        {wide, 0, 0, 1920, 1080},  {wide, 160, 120, 160, 90},
        {tall, 160, 120, 67, 120}, {wide, 160, 10, 160, 90},  // box flatter than the picture
        {tall, 10, 120, 67, 120},                             // box narrower than the picture
    };
    for (const Case& c : cases) {
        TAVProbe probe;
        probe.SetFileName(c.file);
        probe.SetThumbnailWidth(c.boxW);
        probe.SetThumbnailHeight(c.boxH);
        probe.SetActive(true);
        ASSERT_TRUE(probe.Active());
        EXPECT_EQ(probe.Bitmap().Width(), c.wantW) << c.file << " box " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(probe.Bitmap().Height(), c.wantH) << c.file << " box " << c.boxW << "x" << c.boxH;
    }
}

TEST(Probe, ThumbnailRowsAreTopFirstInBgra)
{
    TempDir dir;
    std::string clip = dir.file("halves.avi");
    ASSERT_TRUE(MakeTwoPartClip(clip, "320x240"));
    TAVProbe probe;
    probe.SetFileName(clip);
    probe.SetThumbnailWidth(160);
    probe.SetThumbnailHeight(120);
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    const TAVProbeBitmap& bmp = probe.Bitmap();
    ASSERT_EQ(bmp.Width(), 160);
    ASSERT_EQ(bmp.Height(), 120);
    // At 160x120, row 10 is in the upper half and row 110 in the lower. Red at row 10 means row 0
    // holds the top of the picture.
    ExpectColour(bmp.Pixel(80, 10), 255, 0, 0);   // top: red
    ExpectColour(bmp.Pixel(80, 110), 0, 0, 255);  // bottom: blue
    EXPECT_EQ(probe.TimeStamp(), 0);
}

TEST(Probe, TimeStampSeeksAndIgnoresValuesOutsideTheInput)
{
    TempDir dir;
    std::string clip = dir.file("parts.avi");
    ASSERT_TRUE(MakeTwoPartClip(clip, "64x48"));
    TAVProbe probe;
    probe.SetFileName(clip);
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    ASSERT_EQ(probe.StartTime(), 0);
    ExpectColour(probe.Bitmap().Pixel(32, 5), 255, 0, 0);

    probe.SetTimeStamp(1480000);
    // 1480000 µs / 40000 µs per picture = 37, in the second part (pictures 25 to 49), hence green.
    EXPECT_EQ(probe.TimeStamp(), 1480000);  // picture 37 of 25 fps, all key frames
    ExpectColour(probe.Bitmap().Pixel(32, 5), 0, 128, 0);

    // A time past EndTime and a negative time are both ignored: neither the time stamp nor the
    // picture changes.
    probe.SetTimeStamp(probe.EndTime() + 1);
    EXPECT_EQ(probe.TimeStamp(), 1480000);
    probe.SetTimeStamp(-1);
    EXPECT_EQ(probe.TimeStamp(), 1480000);
    ExpectColour(probe.Bitmap().Pixel(32, 5), 0, 128, 0);

    probe.NextFrame();
    // One picture later: 1480000 + 40000 = 1520000.
    EXPECT_EQ(probe.TimeStamp(), 1520000);
}

TEST(Probe, SeekBeyondTheContainerDurationWithAStartTimeLeavesThePicture)
{
    TempDir dir;
    std::string ts = dir.file("parts.ts");
    // The MPEG-TS container gives the stream a start time above zero.
    ASSERT_TRUE(MakeTwoPartClip(ts, "64x48", {"-f", "mpegts"}));
    TAVProbe probe;
    probe.SetFileName(ts);
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    ASSERT_GT(probe.StartTime(), 0);
    EXPECT_EQ(probe.EndTime(), probe.StartTime() + static_cast<int64_t>(probe.Duration() * 1000000 + 0.5));
    ExpectColour(probe.Bitmap().Pixel(32, 5), 255, 0, 0);

    // StartTime + 1.9 s lies past the container duration: the seek fails, the picture stays red.
    probe.SetTimeStamp(1900000);
    // The time stamp takes the requested value, although the picture stays the one decoded before.
    EXPECT_EQ(probe.TimeStamp(), 1900000);
    ExpectColour(probe.Bitmap().Pixel(32, 5), 255, 0, 0);
}

TEST(Probe, ReadingPastTheLastPictureSetsEof)
{
    TempDir dir;
    std::string clip = dir.file("short.mp4");
    ASSERT_TRUE(MakeClip(clip, {.seconds = 0.4, .width = 64, .height = 48, .audio = true}));
    int frames = CountFrames(clip);
    ASSERT_GT(frames, 0);
    TAVProbe probe;
    probe.SetFileName(clip);
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    // The loop is capped at 100 steps. The step that reaches the end sets Eof and is not counted
    // as a picture.
    int pictures = 1;  // activation decoded the first one
    for (int i = 0; i < 100 && !probe.Eof(); ++i) {
        probe.NextFrame();
        if (!probe.Eof())
            ++pictures;
    }
    ASSERT_TRUE(probe.Eof());
    EXPECT_EQ(pictures, frames);  // pictures held back by the decoder are delivered too
    // At the end the time stamp equals the duration in microseconds, rounded.
    EXPECT_EQ(probe.TimeStamp(), static_cast<int64_t>(probe.Duration() * 1000000 + 0.5));
    probe.SetActive(false);
    // Deactivation clears Eof and releases the handle.
    EXPECT_FALSE(probe.Eof());
    EXPECT_EQ(probe.VideoWidth(), 64);  // reported values survive deactivation
    EXPECT_EQ(probe.Handle(), nullptr);
}

TEST(Probe, ChaptersAndTheirErrors)
{
    TempDir dir;
    std::string meta = dir.file("chapters.txt"), clip = dir.file("chapters.mkv");
    // Two chapters with millisecond times, 0-500 and 500-1000, taken from the second input by
    // -map_metadata 1 and -map_chapters 1.
    WriteFile(meta, ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Intro\n"
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Main\n");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-i", meta, "-map_metadata", "1", "-map_chapters", "1", "-c:a",
                        "flac", clip}));
    TAVProbe probe;
    probe.SetFileName(clip);
    // Before activation there are no chapters, so even index 0 throws.
    EXPECT_EQ(probe.ChapterCount(), 0);
    EXPECT_THROW(probe.GetChapterTitle(0), EAVProbeError);
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    ASSERT_EQ(probe.ChapterCount(), 2);
    EXPECT_EQ(probe.GetChapterTitle(0), "track 1");  // chapter titles are not read
    EXPECT_EQ(probe.GetChapterTitle(1), "track 2");
    EXPECT_EQ(probe.GetChapterStart(0), 0);
    // 500 ms comes back as 500000 µs.
    EXPECT_EQ(probe.GetChapterEnd(0), 500000);
    EXPECT_EQ(probe.GetChapterStart(1), 500000);
    EXPECT_EQ(probe.GetChapterEnd(1), 1000000);
    // Both -1 and 2 (equal to the count) are out of range, for all three getters.
    for (int bad : {-1, 2}) {
        try {
            probe.GetChapterStart(bad);
            ADD_FAILURE() << "no error for index " << bad;
        } catch (const EAVProbeError& e) {
            EXPECT_STREQ(e.what(), "Index out of range");
        }
        EXPECT_THROW(probe.GetChapterEnd(bad), EAVProbeError);
        EXPECT_THROW(probe.GetChapterTitle(bad), EAVProbeError);
    }
}

TEST(Probe, BestStreamWithoutADecoderIsRaised)
{
    TempDir dir;
    std::string wav = dir.file("tone.wav"), odd = dir.file("odd.wav");
    ASSERT_TRUE(MakeClip(wav, {.seconds = 0.5, .video = false, .channels = 1, .codecArgs = {"-c:a", "pcm_s16le"}}));
    std::string bytes = ReadFile(wav);
    // The format tag is two little-endian bytes 8 bytes after the chunk id (4 id bytes plus 4 size
    // bytes), so these writes store 0x1234.
    size_t fmt = bytes.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    bytes[fmt + 8] = 0x34;  // a format tag no codec is known for
    bytes[fmt + 9] = 0x12;
    WriteFile(odd, bytes);

    TAVProbe probe;
    probe.SetFileName(odd);
    try {
        probe.SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const EAVProbeError& e) {
        EXPECT_STREQ(e.what(), "Unsupported codec(id=0) for input stream 0");
    }
    // A failed activation leaves the probe inactive and holding no handle.
    EXPECT_FALSE(probe.Active());
    EXPECT_EQ(probe.Handle(), nullptr);
}

TEST(Probe, OpensStreamNames)
{
    TempDir dir;
    std::string clip = dir.file("clip.avi");
    ASSERT_TRUE(MakeClip(clip, {.seconds = 0.5, .width = 96, .height = 64}));
    // stream and registration are declared before probe, so they outlive it; the probe opens the
    // URL the registration gives, as it would a file name.
    MemoryStream stream(ReadFile(clip));
    TAVStreamRegistration registration(&stream);
    TAVProbe probe;
    probe.SetFileName(registration.Url());
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    EXPECT_EQ(probe.Format(), "avi");
    EXPECT_EQ(probe.VideoWidth(), 96);
    EXPECT_TRUE(probe.HasAudio());
    EXPECT_EQ(probe.Bitmap().Width(), 96);
}

TEST(Probe, UnknownInputFormatNameFallsBackToDetection)
{
    TempDir dir;
    std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(MakeClip(wav, {.seconds = 0.3, .video = false}));
    TAVProbe probe;
    probe.SetFileName(wav);
    // An unknown name makes the probe detect the format from the content, giving wav.
    probe.SetInputFormat("no-such-demuxer");
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    EXPECT_EQ(probe.Format(), "wav");
}

// Inputs that are not media, or damaged media: the probe either refuses them or opens them, and
// never crashes or hangs; an opened one can be stepped to its end.
TEST(Probe, DamagedInputs)
{
    TempDir dir;
    std::string good = dir.file("good.mp4");
    ASSERT_TRUE(MakeClip(good, {.seconds = 1, .width = 160, .height = 120}));
    std::string bytes = ReadFile(good);
    // A fixed seed gives the same noise on every run.
    std::mt19937 rng(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    std::string flipped = bytes;
    // Every 97th byte from one third on is inverted: the start of the file is intact, the rest
    // damaged.
    for (size_t i = bytes.size() / 3; i < bytes.size(); i += 97)
        flipped[i] = static_cast<char>(~flipped[i]);

    struct Case {
        std::string name, content;
        bool mayOpen;
    };
    // Cases that may not open must throw or stay inactive. The others may go either way; if they
    // open, they are stepped, seeked to half their EndTime and closed, and must release their
    // handle.
    const Case cases[] = {
        {"empty.mp4", "", false},
        {"noise.mkv", noise, false},
        {"head.mp4", bytes.substr(0, 200), false},
        {"half.mp4", bytes.substr(0, bytes.size() / 2), true},
        {"flipped.mp4", flipped, true},
        {"clip.wav", bytes, true},  // wrong extension: detected by content
        {"missing.mp4", "", false},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        // missing.mp4 is never written, so its path does not exist.
        if (c.name != "missing.mp4")
            WriteFile(path, c.content);
        TAVProbe probe;
        probe.SetFileName(path);
        try {
            probe.SetActive(true);
        } catch (const EAVProbeError&) {
            EXPECT_FALSE(probe.Active()) << c.name;
            continue;
        }
        if (!c.mayOpen) {
            EXPECT_FALSE(probe.Active()) << c.name;
            continue;
        }
        for (int i = 0; i < 200 && probe.Active() && !probe.Eof(); ++i)
            probe.NextFrame();
        probe.SetTimeStamp(probe.EndTime() / 2);
        probe.SetActive(false);
        EXPECT_EQ(probe.Handle(), nullptr) << c.name;
    }
}

TEST(Probe, AudioCdImageListsTracksAsChapters)
{
    TempDir dir;
    // The lengths are in CD sectors, 75 per second: 150, 75 and 225 sectors are tracks of 2, 1 and
    // 3 s, hence the starts 0, 2 and 3 s and the ends 2, 3 and 6 s in microseconds below.
    std::string cue = MakeAudioCdImage(dir.path(), {150, 75, 225});
    ASSERT_FALSE(cue.empty());
    TAVProbe probe;
    probe.SetFileName(cue);
    probe.SetInputFormat("libcdio");
    probe.SetActive(true);
    ASSERT_TRUE(probe.Active());
    EXPECT_EQ(probe.Format(), "libcdio");
    EXPECT_TRUE(probe.HasAudio());
    EXPECT_EQ(probe.SampleRate(), 44100);
    EXPECT_EQ(probe.Channels(), 2);
    // CD audio: 44100 samples * 2 channels * 16 bits = 1411200.
    EXPECT_EQ(probe.AudioBitrate(), 1411200);
    ASSERT_EQ(probe.ChapterCount(), 3);
    const int64_t starts[] = {0, 2000000, 3000000}, ends[] = {2000000, 3000000, 6000000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(probe.GetChapterStart(i), starts[i]) << i;
        EXPECT_EQ(probe.GetChapterEnd(i), ends[i]) << i;
        EXPECT_EQ(probe.GetChapterTitle(i), "track " + std::to_string(i + 1));
    }
}
