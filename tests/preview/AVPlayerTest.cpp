// SPDX-License-Identifier: GPL-3.0-or-later
// The player and the preview source in a playback graph with the null renderers, over generated clips.
#include "PlayerRig.h"
#include "TestSupport.h"

#include "../dvd/DvdFixture.h"
#include "cd/CdTrackStream.h"
#include "dvd/DvdStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>

using namespace playertest;
using namespace playback;

namespace {

// One temporary directory holds every generated file of this test program; the function-local
// static creates it on the first call and keeps it until the run ends.
testsupport::TempDir& Dir()
{
    static testsupport::TempDir dir;
    return dir;
}

// One picture's length at 25 frames a second, used to turn picture counts into seconds and to
// check the spacing of start times.
constexpr double FrameSeconds = 0.04;

// 2 s at 25 frames a second, a key frame every second, AAC sound at 44.1 kHz stereo.
const std::string& Clip()
{
    // Made on first use and then reused by every test; a failed generation is reported as a
    // failure of the test that first asked for it.
    static const std::string path = [] {
        std::string p = Dir().file("clip.mp4");
        testsupport::ClipShape shape;
        shape.codecArgs = {"-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac"};
        EXPECT_TRUE(testsupport::MakeClip(p, shape));
        return p;
    }();
    return path;
}

// 4 s, key frames every second, so that seeks have somewhere to land either side of a target.
const std::string& LongClip()
{
    static const std::string path = [] {
        std::string p = Dir().file("long.mp4");
        testsupport::ClipShape shape;
        shape.seconds = 4;
        // -keyint_min 25 and -sc_threshold 0 keep x264 from adding key frames at scene changes, so
        // key frames fall every 25 pictures, on whole seconds.
        shape.codecArgs = {"-c:v",          "libx264", "-g",       "25",      "-keyint_min", "25",
                           "-sc_threshold", "0",       "-pix_fmt", "yuv420p", "-c:a",        "aac"};
        EXPECT_TRUE(testsupport::MakeClip(p, shape));
        return p;
    }();
    return path;
}

// Two sound streams: 440 Hz (English) and 1760 Hz (German), 3 s.
const std::string& TwoLanguageClip()
{
    static const std::string path = [] {
        std::string p = Dir().file("two.mkv");
        // Three lavfi inputs, a 25 fps test pattern and two 48 kHz sine tones, mapped as one
        // picture stream and two sound streams; the tones are stored as 16-bit PCM, and each sound
        // stream gets its own language tag.
        EXPECT_TRUE(testsupport::Ffmpeg({"-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc2=size=160x120:rate=25:duration=3",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=440:sample_rate=48000:duration=3",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=1760:sample_rate=48000:duration=3",
                                         "-map",
                                         "0:v",
                                         "-map",
                                         "1:a",
                                         "-map",
                                         "2:a",
                                         "-c:v",
                                         "mpeg4",
                                         "-c:a",
                                         "pcm_s16le",
                                         "-metadata:s:a:0",
                                         "language=eng",
                                         "-metadata:s:a:1",
                                         "language=ger",
                                         p}));
        return p;
    }();
    return path;
}

// Takes the vector by value so sorting leaves the caller's copy alone; for an even count it
// returns the upper of the two middle values, e.g. {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 3,
// and an empty vector gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Frequency of a 16-bit mono tone from its zero crossings.
double ToneFrequency(const std::vector<int16_t>& samples, int rate)
{
    // A sine wave crosses zero twice per cycle, so crossings / 2 / seconds is the frequency: 48000
    // samples of a 440 Hz tone hold about 880 crossings, giving 880 / 2 / 1.0 = 440. A crossing is
    // any change between negative and non-negative; an empty vector gives 0.
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    const double seconds = double(samples.size()) / rate;
    return seconds > 0 ? crossings / 2.0 / seconds : 0;
}

}  // namespace

// Plays the 2 s clip from start to end and checks the stream information, that each picture
// arrives once with rising start times, and that pictures and sound each keep a fixed offset from
// where their position in the stream says they belong.
TEST(AVPlayer, PlaysEveryFrameOnceInOrderWithTheWholeSoundOnOneTimeLine)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(Clip()));
    EXPECT_EQ(rig.player.VideoStreamCount(), 1);
    EXPECT_EQ(rig.player.AudioStreamCount(), 1);
    EXPECT_EQ(rig.player.VideoWidth(), 320);
    EXPECT_EQ(rig.player.SampleRate(), 44100);
    EXPECT_EQ(rig.player.ShowMode(), smNv12);
    EXPECT_NEAR(rig.graph.Duration() / double(UNITS), 2.0, 0.1);
    ASSERT_TRUE(rig.graph.Play());
    ASSERT_TRUE(rig.WaitComplete());
    EXPECT_EQ(rig.finished, 1);

    const auto video = rig.Video();
    ASSERT_EQ(int(video.size()), testsupport::CountFrames(Clip()));
    // The first picture carries the discontinuity flag that marks the start of a new time line.
    EXPECT_TRUE(video.front().discontinuity);
    std::vector<double> videoOffsets;
    for (size_t i = 0; i < video.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(video[i - 1].start, video[i].start) << "picture " << i;
        }
        // Each picture's offset from where a 25 fps clock would put it: picture 10 starting at
        // 0.42 s gives 0.42 - 10 × 0.04 = 0.02 s. A steady offset means no picture was shifted or
        // skipped.
        videoOffsets.push_back(video[i].start / double(UNITS) - double(i) * FrameSeconds);
    }
    EXPECT_EQ(rig.video.Stats().dropped, 0);

    // The sound: as long as the source's, each sample placed where its bytes belong.
    const auto audio = rig.Audio();
    ASSERT_FALSE(audio.empty());
    // Bytes of sound per second: 44100 samples, two channels, two bytes each, 176400 in all.
    const double bps = 44100.0 * 2 * 2;
    double bytes = 0;
    std::vector<double> audioOffsets;
    for (const auto& s : audio) {
        // The offset of each buffer from the time its byte position implies, taken before adding
        // this buffer's bytes: after 176400 bytes the next buffer belongs at 1.0 s, so a start of
        // 1.01 s gives 0.01.
        audioOffsets.push_back(s.start / double(UNITS) - bytes / bps);
        bytes += s.bytes;
    }
    const double sourceSound = std::stod(testsupport::ProbeEntry(Clip(), "stream=duration", "a:0"));
    // The played sound may differ from the probed stream length by 1024 / 44100, about 23 ms.
    EXPECT_NEAR(bytes / bps, sourceSound, 1024.0 / 44100) << "one AAC frame at most";

    // Pictures and sound share one time line: the offsets agree within 40 ms.
    const double vo = Median(videoOffsets), ao = Median(audioOffsets);
    // Medians are compared rather than first offsets, so a single outlier cannot decide the
    // result; each offset must then stay within 2 ms of its own median.
    EXPECT_NEAR(vo, ao, 0.040);
    for (double o : videoOffsets)
        EXPECT_NEAR(o, vo, 0.002);
    for (double o : audioOffsets)
        EXPECT_NEAR(o, ao, 0.002);
}

TEST(AVPlayer, PauseHoldsThePictureAndPlayResumes)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(Clip()));
    ASSERT_TRUE(rig.graph.Play());
    // Waits until ten pictures have been presented so the pause happens in the middle of the clip.
    ASSERT_TRUE(rig.WaitPresented(rig.videoLog, 10));
    ASSERT_TRUE(rig.graph.Pause());
    EXPECT_EQ(rig.graph.State(), TFilterState::Paused);
    const size_t shown = rig.Video().size();
    const int64_t position = rig.graph.Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The check allows one picture beyond the count taken right after Pause returned.
    EXPECT_LE(rig.Video().size(), shown + 1) << "a paused graph presents nothing new";
    // 0.05 * UNITS is 50 ms, since UNITS is one second on this time line (Duration / UNITS gives
    // seconds above).
    EXPECT_NEAR(double(rig.graph.Position()), double(position), 0.05 * UNITS);
    ASSERT_TRUE(rig.graph.Play());
    ASSERT_TRUE(rig.WaitComplete());
    // Resuming plays to the end without repeating or losing a picture: the total still equals the
    // clip's frame count.
    EXPECT_EQ(int(rig.Video().size()), testsupport::CountFrames(Clip()));
}

// One seek case: the seek mode, the target, and the range the reported position must fall in after
// the seek.
struct SeekCase {
    const char* name;
    TAVSeekPositionMode mode;
    double target;     // seconds
    double low, high;  // where the first packet after the seek may lie (sound is read a little ahead)
};

class AVPlayerSeek : public testing::TestWithParam<SeekCase> {};

// Seeks the 4 s clip while paused, checks where the position lands, then plays to the end and
// checks that the pictures played cover exactly what remained.
TEST_P(AVPlayerSeek, LandsWhereTheModeSays)
{
    const SeekCase& c = GetParam();
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(LongClip()));
    rig.player.SetSeekPositionMode(c.mode);
    ASSERT_TRUE(rig.graph.Pause());
    ASSERT_TRUE(rig.WaitPresented(rig.videoLog, 1));
    // Clears the logs so the following waits and checks see only pictures presented after the
    // seek.
    rig.ClearLogs();
    ASSERT_TRUE(rig.graph.SetPosition(int64_t(c.target * UNITS)));
    // The position is read right after SetPosition returns, so it reflects where the seek landed
    // before any playing.
    const double landed = rig.graph.Position() / double(UNITS);
    EXPECT_GE(landed, c.low) << c.name;
    EXPECT_LE(landed, c.high) << c.name;
    // While paused, the picture at the new position is shown at once, first on the new time line.
    ASSERT_TRUE(rig.WaitPresented(rig.videoLog, 1));
    auto video = rig.Video();
    EXPECT_TRUE(video.front().discontinuity);
    // The new time line begins near 0 rather than at the seek target.
    EXPECT_NEAR(video.front().start / double(UNITS), 0.0, 0.1);
    // Playing on reaches the end.
    ASSERT_TRUE(rig.graph.Play());
    ASSERT_TRUE(rig.WaitComplete());
    video = rig.Video();
    // Pictures played times 0.04 s must match the part of the clip after the landing point:
    // landing at 1.0 s leaves 3.0 s, about 75 pictures.
    const double played = video.size() * FrameSeconds;
    EXPECT_NEAR(played, 4.0 - landed, 0.1) << c.name;
}

// With key frames on whole seconds in the 4 s clip: a forward seek to 1.3 s accepts 1.3 up to just
// past the key frame at 2.0; a backward seek accepts 0.8 to 1.3, covering the key frame at 1.0 and
// sound read ahead of it; the default mode at 2.5 accepts 1.8 to 2.5; a backward seek to 9.0,
// beyond the end, must land between 2.8 and 4.0.
INSTANTIATE_TEST_SUITE_P(Modes, AVPlayerSeek,
                         testing::Values(SeekCase{"forward", spForwardRequest, 1.3, 1.3, 2.05},
                                         SeekCase{"backward", spBackwardRequest, 1.3, 0.8, 1.3},
                                         SeekCase{"default", spDefault, 2.5, 1.8, 2.5},
                                         SeekCase{"past the end", spBackwardRequest, 9.0, 2.8, 4.0}),
                         [](const auto& info) {
                             // GoogleTest parameter names may hold only letters, digits and
                             // underscores, so "past the end" becomes "past_the_end".
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// A picture renderer that takes long over a picture when asked, as the first picture takes on a busy
// machine.
class SlowPictureRenderer : public TNullVideoRenderer {
public:
    // Delay in milliseconds for the next presented picture only; 0 means no delay.
    std::atomic<int> nextDelayMs{0};

protected:
    void Present(const uint8_t* data, int size, const TMediaType& mt) override
    {
        // exchange(0) reads the delay and clears it in one atomic step, so only one picture is
        // slowed even though the test sets the value from its own thread.
        if (const int ms = nextDelayMs.exchange(0))
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        TNullVideoRenderer::Present(data, size, mt);
    }
};

// Builds the graph by hand instead of using the rig so the picture renderer can be the slow one;
// checks that a 400 ms stall on the first picture does not run the clock ahead and make the
// following pictures late.
TEST(AVPlayer, TheClockStartsWhenTheFirstPictureIsShown)
{
    TFilterGraph graph;
    SlowPictureRenderer video;
    TNullAudioRenderer audio;
    graph.SetVideoRenderer(&video);
    graph.SetAudioRenderer(&audio);
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Presented> shown;
    // Records each presented picture's start and stop with the stream time it was shown at, under
    // the mutex, and wakes the test waiting on the condition variable.
    video.SetOnPresented([&](const TMediaSample& s, TReferenceTime t) {
        Presented p{};
        s.GetTime(p.start, p.stop);
        p.stream = t;
        std::lock_guard lock(mutex);
        shown.push_back(p);
        cond.notify_all();
    });
    TAVPlayer player;
    player.SetFilterGraph(&graph);
    ASSERT_TRUE(player.OpenFile(LongClip()));
    graph.SetActive(true);
    player.SetSeekPositionMode(spBackwardRequest);

    // After opening, and after a seek while playing: the slow first picture is shown at stream time 0,
    // and the pictures of the first second after it are on time, none dropped as late.
    for (const bool seek : {false, true}) {
        SCOPED_TRACE(seek ? "a seek while playing" : "opening");
        {
            std::lock_guard lock(mutex);
            shown.clear();
        }
        video.ResetStats();
        video.nextDelayMs = 400;
        // The first pass starts playing; the second, with the graph already playing, seeks to 1 s
        // (UNITS is one second).
        ASSERT_TRUE(seek ? graph.SetPosition(UNITS) : graph.Play());
        std::unique_lock lock(mutex);
        // Waits, up to 60 s, until a picture starting at or after 1 s on the time line has been
        // shown, which covers the first second after the slow picture.
        ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return !shown.empty() && shown.back().start >= UNITS; }));
        // A stream time of exactly 0 for the slow picture means the clock did not run while it was
        // being presented.
        EXPECT_EQ(shown.front().stream, 0);
        EXPECT_LT(shown.front().start, UNITS / 5);  // the time line starts near 0 (sound may lead a little)
        EXPECT_EQ(video.Stats().dropped, 0);
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_NEAR((shown[i].start - shown[i - 1].start) / double(UNITS), FrameSeconds, 0.005) << i;
    }
    graph.SetActive(false);
}

// From a paused first picture, three frame steps must each present one more picture 40 ms after
// the previous, leaving the graph paused at 0.12 s.
TEST(AVPlayer, SingleFrameStepsShowTheNextPictures)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(Clip()));
    ASSERT_TRUE(rig.graph.Pause());
    ASSERT_TRUE(rig.WaitPresented(rig.videoLog, 1));
    // Step n waits for n + 1 pictures: the one shown on pausing plus one per step.
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(rig.graph.FrameStep());
        ASSERT_TRUE(rig.WaitPresented(rig.videoLog, size_t(step) + 1));
    }
    // The pause gives any extra picture time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto video = rig.Video();
    ASSERT_EQ(video.size(), 4u) << "each step shows exactly one picture";
    for (size_t i = 1; i < video.size(); ++i)
        EXPECT_NEAR((video[i].start - video[i - 1].start) / double(UNITS), FrameSeconds, 0.002);
    EXPECT_NEAR(rig.graph.Position() / double(UNITS), 3 * FrameSeconds, 0.01);
    EXPECT_EQ(rig.graph.State(), TFilterState::Paused);
}

// Switches from the 440 Hz sound stream to the 1760 Hz one during playback and measures the tone
// before and after from the samples handed to the audio buffer callback.
TEST(AVPlayer, SwitchingTheSoundStreamWhilePlayingChangesTheTone)
{
    PlayerRig rig;
    std::mutex m;
    std::vector<int16_t> sound;
    // n is a byte count, so the buffer holds n / 2 16-bit samples; the lock is needed because the
    // test copies and clears the vector while playback keeps appending.
    rig.player.SetOnAudioBuffer([&](TFFPushSource*, const uint8_t* buf, int n) {
        std::lock_guard lock(m);
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        sound.insert(sound.end(), s, s + n / 2);
    });
    ASSERT_TRUE(rig.Open(TwoLanguageClip()));
    ASSERT_EQ(rig.player.AudioStreamCount(), 2);
    EXPECT_EQ(rig.player.AudioIndex(), 0);
    EXPECT_EQ(rig.player.Channels(), 1) << "mono tones";
    ASSERT_TRUE(rig.graph.Play());
    // Collects 60 presented sound buffers of the first language before switching.
    ASSERT_TRUE(rig.WaitPresented(rig.audioLog, 60));
    std::vector<int16_t> before;
    {
        std::lock_guard lock(m);
        // Takes the samples so far as the tone before the switch and empties the collection so the
        // tone after it is measured on its own.
        before = sound;
        sound.clear();
    }
    rig.player.SetAudioIndex(1);
    {
        std::lock_guard lock(rig.mutex);
        // Resets the rig's completion flag under its mutex so the wait below is for the end
        // reached after the switch.
        rig.complete = false;
    }
    EXPECT_EQ(rig.player.AudioIndex(), 1);
    // The switch returns to where it was made and plays on to the end in the other language.
    ASSERT_TRUE(rig.WaitComplete());
    std::vector<int16_t> after;
    {
        std::lock_guard lock(m);
        // Only the last 12000 samples (0.25 s at 48 kHz), or all of them if fewer, are measured,
        // keeping the measurement away from the switch point.
        after.assign(sound.end() - std::min<ptrdiff_t>(sound.size(), 12000), sound.end());
    }
    EXPECT_NEAR(ToneFrequency(before, 48000), 440, 30);
    EXPECT_NEAR(ToneFrequency(after, 48000), 1760, 60);
}

// The show mode asked for, the picture formats the renderer accepts, and the show mode the player
// must end up with.
struct FallbackCase {
    const char* name;
    TAVShowMode wanted;
    std::vector<TSubType> accepted;
    TAVShowMode result;
};

class AVPlayerFallback : public testing::TestWithParam<FallbackCase> {};

// Opens the clip with a renderer limited to some formats, checks the show mode chosen and the
// picture size, and compares the snapshot's top-left corner with the first frame read by the
// reference reader.
TEST_P(AVPlayerFallback, ConnectsTheFirstFormatTheRendererTakes)
{
    const FallbackCase& c = GetParam();
    PlayerRig rig;
    rig.video.SetAcceptedFormats(c.accepted);
    rig.player.SetShowMode(c.wanted);
    ASSERT_TRUE(rig.Open(Clip()));
    EXPECT_EQ(rig.player.ShowMode(), c.result);
    // After Open the graph is active, and changing the show mode then throws.
    EXPECT_THROW(rig.player.SetShowMode(smNv12), EAVPlayerError) << "not while the graph is active";
    ASSERT_TRUE(rig.graph.Pause());
    ASSERT_TRUE(rig.WaitPresented(rig.videoLog, 1));
    TMediaType mt;
    const auto picture = rig.video.LastPicture(&mt);
    const int W = 320, H = 240;
    EXPECT_EQ(mt.video.bmiHeader.biWidth, W);
    // RGB32 uses four bytes a pixel, 320 × 240 × 4 = 307200; the 4:2:0 formats use one and a half,
    // 320 × 240 × 3 / 2 = 115200.
    EXPECT_EQ(int(picture.size()), c.result == smRgb32 ? W * H * 4 : W * H * 3 / 2);
    // The snapshot of the same picture: the test pattern's top-left corner is not black.
    TAVPicture32 shot;
    ASSERT_TRUE(rig.player.CurrentPicture(shot));
    EXPECT_EQ(shot.width, W);
    EXPECT_EQ(shot.height, H);
    const auto reference = testsupport::ReadFrame(Clip(), 0);
    ASSERT_EQ(reference.width, W);
    for (int c3 = 0; c3 < 3; ++c3) {
        double ours = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ours += shot.bgra[size_t(y * W + x) * 4 + size_t(2 - c3)];
        // The mean over the 40 × 40 = 1600 pixels must be within 12 levels of the reference's mean
        // for the same component.
        EXPECT_NEAR(ours / 1600, reference.Mean(0, 0, 40, 40, c3), 12) << "component " << c3;
    }
}

// In these cases: NV12 asked for and accepted stays NV12; without NV12 it falls to YV12, then to
// RGB32; YV12 asked for with only NV12 accepted gives NV12; RGB32 asked for and accepted stays
// RGB32 although NV12 is also accepted.
INSTANTIATE_TEST_SUITE_P(
    Formats, AVPlayerFallback,
    testing::Values(FallbackCase{"nv12", smNv12, {TSubType::NV12, TSubType::YV12, TSubType::RGB32}, smNv12},
                    FallbackCase{"yv12_only", smNv12, {TSubType::YV12, TSubType::RGB32}, smYv12},
                    FallbackCase{"rgb32_only", smNv12, {TSubType::RGB32}, smRgb32},
                    FallbackCase{"nv12_after_yv12", smYv12, {TSubType::NV12}, smNv12},
                    FallbackCase{"rgb32_wanted", smRgb32, {TSubType::NV12, TSubType::RGB32}, smRgb32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AVPlayer, SnapshotIsAWindowsBitmap)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(Clip()));
    std::vector<uint8_t> none;
    // Before any picture has been presented, the in-memory overload leaves the vector empty.
    rig.player.SaveToBitmap(none);
    EXPECT_TRUE(none.empty()) << "nothing before the first picture";
    ASSERT_TRUE(rig.graph.Pause());
    ASSERT_TRUE(rig.WaitPresented(rig.videoLog, 1));
    const std::string file = Dir().file("shot.bmp");
    rig.player.SaveToBitmap(file);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 14-byte file header and a 40-byte information header make 54 bytes, followed by 320 × 240
    // × 4 = 307200 bytes of 32-bit pixels, 307254 in all.
    ASSERT_EQ(bmp.size(), 54u + 320 * 240 * 4);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Offset 28 is the low byte of the bits-per-pixel field in the information header.
    EXPECT_EQ(bmp[28], 32) << "bits per pixel";
    // Probing the saved file must report the picture's width, so the bitmap reads back as an
    // image.
    EXPECT_EQ(testsupport::ProbeEntry(file, "stream=width"), "320");
}

TEST(AVPlayer, PlaysADvdTitleThroughAStreamObject)
{
    const auto& disc = dvdfixture::SharedDisc();
    ASSERT_FALSE(disc.folder.empty());
    TDvdStream title(disc.folder, 2, 1, 1, 2);
    // The registration exposes the stream object under a URL that the player then opens like a
    // file name.
    TAVStreamRegistration registration(&title);
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(registration.Url()));
    EXPECT_EQ(rig.player.VideoStreamCount(), 1);
    EXPECT_EQ(rig.player.AudioStreamCount(), 2);
    rig.player.SetSeekPositionMode(spBackwardRequest);
    ASSERT_TRUE(rig.graph.Play());
    ASSERT_TRUE(rig.WaitComplete());
    const auto video = rig.Video();
    // About 4 s of pictures, within 0.3 s.
    EXPECT_NEAR(video.size() * FrameSeconds, 4.0, 0.3);
    // Each picture averages 352 × 288 × 3 / 2 = 152064 bytes, one 4:2:0 picture of that size.
    EXPECT_NEAR(rig.video.Stats().bytes / double(video.size()), 352 * 288 * 3 / 2, 1);

    // A title opened but never played: Close ends the source's reading, so the stream may go first.
    TAVPlayer idle;
    {
        TDvdStream other(disc.folder, 1, 1, 1, 3);
        TAVStreamRegistration otherRegistration(&other);
        ASSERT_TRUE(idle.OpenFile(otherRegistration.Url()));
        // The short wait lets the source start reading before Close is called.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        idle.Close();
        // After Close the player holds no source.
        EXPECT_EQ(idle.Source(), nullptr);
    }
}

TEST(AVPlayer, PlaysAnAudioCdTrackThroughAStreamObject)
{
    // The preview opens a CD track the way the batch driver converts it: the track's stream, no format.
    testsupport::TempDir dir;
    // An image of two tracks of 75 and 110 sectors; the second track spans sectors 75 to 185,
    // hence the two times below.
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {75, 110});
    ASSERT_FALSE(cue.empty());
    auto track = TCdTrackStream::ForTrackTimes(cue, CdSectorsToMicroseconds(75), CdSectorsToMicroseconds(185));
    TAVStreamRegistration registration(track.get());
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(registration.Url()));
    EXPECT_EQ(rig.player.VideoStreamCount(), 0);
    EXPECT_EQ(rig.player.AudioStreamCount(), 1);
    EXPECT_EQ(rig.player.SampleRate(), 44100);
    // At 75 sectors a second, 110 sectors last 110 / 75 ≈ 1.467 s; the tolerance is one sector.
    EXPECT_NEAR(rig.graph.Duration() / double(UNITS), 110 / 75.0, 1 / 75.0);
    ASSERT_TRUE(rig.graph.Play());
    ASSERT_TRUE(rig.WaitComplete());
    double bytes = 0;
    for (const auto& s : rig.Audio())
        bytes += s.bytes;
    // Bytes played divided by 176400 bytes a second (44.1 kHz, two channels, two bytes each) must
    // give the same length.
    EXPECT_NEAR(bytes / (44100.0 * 2 * 2), 110 / 75.0, 1 / 75.0);
}

TEST(AVPlayer, BlendsABitmapSubtitleIntoThePicture)
{
    // Black picture; a white caption box at (50, 200) 100 x 30 from 0.5 s to 1.5 s (a DVD subpicture).
    const std::string mpg = Dir().file("subs.mpg");
    // A 2 s black 352 × 288 MPEG-2 stream in a DVD program stream.
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "color=c=black:s=352x288:r=25:d=2", "-c:v", "mpeg2video", "-f", "dvd", mpg}));
    const std::string png = Dir().file("caption.png"), xml = Dir().file("subs.xml"), out = Dir().file("subs2.mpg");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                                     "color=c=black:s=352x288,drawbox=x=50:y=200:w=100:h=30:color=white:t=fill",
                                     "-frames:v", "1", "-pix_fmt", "rgb24", png}));
    // The spumux description: the caption image shown from 0.5 s to 1.5 s, with black made
    // transparent so only the white box shows.
    std::ofstream(xml) << "<subpictures><stream><spu start=\"00:00:00.50\" end=\"00:00:01.50\" image=\"" << png
                       << "\" transparent=\"000000\" /></stream></subpictures>\n";
    // spumux reads the program stream on standard input and writes it out with the subpicture
    // stream multiplexed in.
    auto r =
        testsupport::Run({"sh", "-c", "VIDEO_FORMAT=PAL spumux -s 0 '" + xml + "' < '" + mpg + "' > '" + out + "'"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Runs once in each show mode so blending is checked on both a 4:2:0 picture and an RGB32 one.
    for (TAVShowMode mode : {smNv12, smRgb32}) {
        PlayerRig rig;
        rig.player.SetShowMode(mode);
        ASSERT_TRUE(rig.Open(out));
        ASSERT_EQ(rig.player.SubtitleStreamCount(), 1);
        rig.player.SetSeekPositionMode(spBackwardRequest);
        ASSERT_TRUE(rig.graph.Pause());
        ASSERT_TRUE(rig.WaitPresented(rig.videoLog, 1));
        std::vector<TAVPicture32> shots;
        // 45 steps after the paused first picture at 0 s: shots[i] is picture i + 1, so shots[5]
        // is at 0.24 s and shots[25] at 1.04 s.
        for (int i = 0; i < 45; ++i) {
            ASSERT_TRUE(rig.graph.FrameStep());
            ASSERT_TRUE(rig.WaitPresented(rig.videoLog, size_t(i) + 2));
            TAVPicture32 shot;
            ASSERT_TRUE(rig.player.CurrentPicture(shot));
            shots.push_back(shot);
        }
        auto mean = [](const TAVPicture32& p, int x0, int y0, int w, int h) {
            double sum = 0;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    sum += p.bgra[size_t(y * p.width + x) * 4 + 1];
            return sum / (w * h);
        };
        // At 1.0 s the box is there; at 0.2 s it is not; the rest of the picture stays black.
        EXPECT_GT(mean(shots[25], 60, 205, 80, 20), 200) << "mode " << mode;
        EXPECT_LT(mean(shots[5], 60, 205, 80, 20), 40) << "mode " << mode;
        // The 80 × 80 area from (200, 50) lies well away from the box.
        EXPECT_LT(mean(shots[25], 200, 50, 80, 80), 40) << "mode " << mode;
    }
}

TEST(AVPlayer, InputsThatCannotBeOpened)
{
    const std::string text = Dir().file("notes.txt");
    std::ofstream(text) << "not a media file\n";
    const std::string srt = Dir().file("only.srt");
    std::ofstream(srt) << "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n";
    // A file that does not exist, a plain text file, a file holding only subtitles, and a stream
    // URL that no registration in this test provides.
    for (const std::string& name : {Dir().file("missing.mp4"), text, srt, std::string("stream:987654")}) {
        PlayerRig rig;
        EXPECT_FALSE(rig.Open(name)) << name;
        EXPECT_FALSE(rig.player.HasVideo());
        EXPECT_EQ(rig.player.VideoStreamCount(), 0);
        // Each failed open leaves the player without video and the graph inactive, and accessors
        // that need an open file throw.
        EXPECT_THROW(rig.player.SeekPositionMode(), EAVPlayerError);
        EXPECT_THROW(rig.player.SaveToBitmap(Dir().file("x.bmp")), EAVPlayerError);
        EXPECT_FALSE(rig.graph.Active());
        // Play on an inactive graph fails.
        EXPECT_FALSE(rig.graph.Play());
    }
}

TEST(AVPlayer, ADamagedFilePlaysWhatCanBeDecoded)
{
    const std::string damaged = Dir().file("damaged.ts");
    ASSERT_TRUE(testsupport::MakeClip(damaged, testsupport::ClipShape{}));
    {
        std::fstream f(damaged, std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(0, std::ios::end);
        const auto size = int64_t(f.tellg());
        // 4096 copies of one filler byte are written over the file starting at a quarter of its
        // size and every quarter after, leaving the start intact so it still opens.
        std::string garbage(4096, '\x5A');
        for (int64_t at = size / 4; at < size; at += size / 4) {
            f.seekp(at);
            f.write(garbage.data(), std::streamsize(garbage.size()));
        }
    }
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(damaged));
    ASSERT_TRUE(rig.graph.Play());
    // Playback must reach the rig's finished notification, and more than ten pictures must have
    // been shown by then.
    EXPECT_TRUE(rig.WaitFor([&] { return rig.finished > 0; }, 60));
    EXPECT_GT(rig.Video().size(), 10u);
}

TEST(AVPlayer, PlaybackFinishedFiresOnceAndAgainAfterASeekBack)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(Clip()));
    rig.player.SetSeekPositionMode(spBackwardRequest);
    ASSERT_TRUE(rig.graph.Play());
    ASSERT_TRUE(rig.WaitComplete());
    EXPECT_EQ(rig.finished, 1);
    // Logs are cleared so the count below covers only the replay.
    rig.ClearLogs();
    // Seeking back to 1 s after the end starts playback again, and it must finish a second time.
    ASSERT_TRUE(rig.graph.SetPosition(UNITS));
    ASSERT_TRUE(rig.WaitComplete());
    EXPECT_EQ(rig.finished, 2);
    // From 1 s to the end of the 2 s clip is 1 s, about 25 pictures.
    EXPECT_NEAR(rig.Video().size() * FrameSeconds, 1.0, 0.1);
}

TEST(AVPlayer, SeeksReopensAndTeardownWhilePlayingNeverHang)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(LongClip()));
    ASSERT_TRUE(rig.graph.Play());
    for (int i = 0; i < 12; ++i) {
        // Alternates backward and forward modes across the twelve seeks.
        rig.player.SetSeekPositionMode(i % 2 ? spForwardRequest : spBackwardRequest);
        // Target i × 0.37 s folded into [0, 3.5): i = 10 gives 3.7 - 3.5 = 0.2 s, keeping every
        // seek inside the 4 s clip; the 30 ms pause lets each seek be overtaken by the next.
        EXPECT_TRUE(rig.graph.SetPosition(int64_t((i * 0.37 - std::floor(i * 0.37 / 3.5) * 3.5) * UNITS)));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Another file while playing: the graph goes inactive, the new source comes in.
    ASSERT_TRUE(rig.Open(Clip()));
    ASSERT_TRUE(rig.graph.Play());
    // Waits for five pictures beyond those already logged.
    ASSERT_TRUE(rig.WaitPresented(rig.videoLog, rig.Video().size() + 5));
    // A sound stream switch whose return to the saved position meets the graph going inactive.
    for (int delay : {0, 20, 45, 50, 55, 70}) {
        PlayerRig switching;
        ASSERT_TRUE(switching.Open(TwoLanguageClip()));
        ASSERT_TRUE(switching.graph.Play());
        ASSERT_TRUE(switching.WaitPresented(switching.audioLog, 5));
        switching.player.SetAudioIndex(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        switching.graph.SetActive(false);
    }
    // A second player destroyed in the middle of playing, graph and all.
    {
        // The rig is on the heap so it can be destroyed at a chosen point while its graph is
        // playing.
        auto other = std::make_unique<PlayerRig>();
        ASSERT_TRUE(other->Open(LongClip()));
        ASSERT_TRUE(other->graph.Play());
        ASSERT_TRUE(other->WaitPresented(other->videoLog, 3));
        other.reset();
    }
    // And a player destroyed while its graph still holds its source.
    {
        TFilterGraph graph;
        TNullVideoRenderer video;
        graph.SetVideoRenderer(&video);
        auto player = std::make_unique<TAVPlayer>();
        player->SetFilterGraph(&graph);
        ASSERT_TRUE(player->OpenFile(LongClip()));
        graph.SetActive(true);
        graph.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The player is destroyed first, while the graph still plays; the graph must end up
        // inactive.
        player.reset();
        EXPECT_FALSE(graph.Active());
    }
    SUCCEED();
}

// Settings given before a file is opened, and the stream information afterwards.
TEST(AVPlayer, SettingsAndStreamInformation)
{
    PlayerRig rig;
    // With nothing open, AudioIndex is -1, the width 0 and there is no sound.
    EXPECT_EQ(rig.player.AudioIndex(), -1);
    EXPECT_EQ(rig.player.VideoWidth(), 0);
    EXPECT_FALSE(rig.player.HasAudio());
    rig.player.SetVideoFilters("hflip");
    rig.player.SetVideoFilters("  HFLIP ");
    EXPECT_EQ(rig.player.VideoFilters(), "hflip") << "same text, other case and blanks: nothing changes";
    // Index 1 asked for before opening; opening a file with two sound streams keeps it.
    rig.player.SetAudioIndex(1);
    ASSERT_TRUE(rig.Open(TwoLanguageClip()));
    EXPECT_EQ(rig.player.AudioIndex(), 1) << "the position asked for before opening";
    ASSERT_EQ(rig.player.AudioStreamProperties().size(), 2u);
    // Metas holds key=value text for the stream, so the German tag is found as "language=ger".
    const auto& metas = rig.player.AudioStreamProperties()[1]->Metas();
    EXPECT_NE(std::find(metas.begin(), metas.end(), "language=ger"), metas.end());
    EXPECT_EQ(rig.player.AudioStreamProperties()[0]->CodecName(), "pcm_s16le");
    EXPECT_EQ(rig.player.Channels(), 1);
    EXPECT_EQ(rig.player.BitsPerSample(), 16);
    // 25 within 0.01, from the 25 fps test pattern.
    EXPECT_NEAR(rig.player.FrameRate(), 25, 0.01);
    // With no mode set, the open player reports the default mode.
    EXPECT_EQ(rig.player.SeekPositionMode(), spDefault);
}
