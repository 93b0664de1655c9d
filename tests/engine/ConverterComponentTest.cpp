// SPDX-License-Identifier: GPL-3.0-or-later
// The converter as the application drives it: a worker thread, events delivered on the right
// threads, pause/resume/stop, an admission semaphore, reader threads and in-memory inputs.
#include "engine/AVConverter.h"
#include "engine/LiveMuxer.h"
#include "ffmpeg/StreamProtocol.h"

#include "MemoryStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::ProbeDuration;

class ConverterComponentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir();
        clip_ = dir_->file("src.mkv");
        ASSERT_TRUE(testsupport::MakeClip(clip_, {.seconds = 8, .width = 320, .height = 240}));
        audio_ = dir_->file("tone.wav");
        ASSERT_TRUE(testsupport::MakeClip(audio_, {.seconds = 3, .video = false}));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // A converter set to a quick encoding of the given input into the test's folder.
    std::unique_ptr<TAVConverter> Make(const std::string& in, const std::string& outName)
    {
        // Builds a converter for one test, with the output placed in that test's own folder. An
        // empty input adds no input file, which is what the no-input test relies on. Passing the
        // fixture queue's invoker means events meant for the main thread run only while that queue
        // is being pumped.
        auto c = std::make_unique<TAVConverter>();
        if (!in.empty())
            c->InputFiles.Add(in);
        c->OutputFiles.Add(tmp_.file(outName));
        c->ConvertOptions().VideoOptions().VideoCodecName = "mpeg4";
        c->ConvertOptions().AudioOptions().AudioCodecName = "aac";
        c->SetMainThreadInvoker(main_.Invoker());
        return c;
    }

    // Records which thread ran each event and how the run ended.
    struct Recorder {
        // Each set holds the ids of the threads that ran an event, not how many times it ran. A
        // size of one means the event always ran on a single thread, and a count for the main
        // thread's id says whether that thread was one of them.
        std::mutex lock;
        std::set<std::thread::id> progress, video, log, complete, stopped, error;
        std::string errorMsg;
        // Set by OnComplete or OnError but not by OnStopped, so a stopped run never sets it.
        std::atomic<bool> ended{false};
        // Replaces all six handlers. A test that assigns one of them after calling this overrides
        // only that event's recording.
        void Attach(TAVConverter& c)
        {
            // The lock is needed because the worker and the main thread can both run handlers at
            // the same time and insert into the sets.
            auto mark = [this](std::set<std::thread::id>& s) {
                std::lock_guard<std::mutex> g(lock);
                s.insert(std::this_thread::get_id());
            };
            c.OnProgress = [=, this](TAVConverter*) { mark(progress); };
            c.OnVideoBuffer = [=, this](TAVConverter*, TAVBitmap&, double, bool&) { mark(video); };
            c.OnLog = [=, this](TAVConverter*, int, const std::string&) { mark(log); };
            c.OnComplete = [=, this](TAVConverter*) {
                mark(complete);
                ended = true;
            };
            c.OnStopped = [=, this](TAVConverter*) { mark(stopped); };
            c.OnError = [=, this](TAVConverter*, const std::string& msg, const std::string&, bool& handled) {
                mark(error);
                errorMsg = msg;
                handled = true;
                ended = true;
            };
        }
    };

    // Runs the main thread's queue until the converter is idle again.
    void RunUntilIdle(TAVConverter& c)
    {
        // The queue has to be pumped so that main-thread events posted by the worker get run. Once
        // the state is back to csNone, WaitFor waits for the worker before the test reads results
        // or output files.
        main_.RunUntil([&] { return c.State() == csNone; });
        c.WaitFor();
    }

    // The suite-wide folder holds the two inputs shared by every test. tmp_ and main_ are created
    // fresh for each test.
    static testsupport::TempDir* dir_;
    static std::string clip_, audio_;
    testsupport::TempDir tmp_;
    TAVMainThreadQueue main_;
};
testsupport::TempDir* ConverterComponentTest::dir_ = nullptr;
std::string ConverterComponentTest::clip_;
std::string ConverterComponentTest::audio_;

TEST_F(ConverterComponentTest, ConvertReturnsAtOnceAndEventsRunOnTheirThreads)
{
    // Runs the same one-second conversion in both modes. In synchronous mode every event stays on
    // the worker. Otherwise progress, video buffer and completion are delivered through the main
    // thread's queue.
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "through the main thread");
        auto c = Make(clip_, synchronous ? "sync.mkv" : "async.mkv");
        // RecordingTime is in microseconds, so 1000000 gives the roughly one-second output checked
        // at the end, within 0.15 s.
        c->ConvertOptions().RecordingTime = 1000000;
        c->ConvertOptions().Synchronous = synchronous;
        c->LogLevel = llDebug;
        Recorder r;
        r.Attach(*c);
        c->Convert();
        EXPECT_NE(c->State(), csNone);  // the work goes on in the background
        RunUntilIdle(*c);
        ASSERT_TRUE(r.errorMsg.empty()) << r.errorMsg;
        const auto mainId = std::this_thread::get_id();
        ASSERT_EQ(r.complete.size(), 1u);
        ASSERT_FALSE(r.progress.empty());
        ASSERT_FALSE(r.video.empty());
        ASSERT_FALSE(r.log.empty());
        // The worker logs; main-thread events run on the main thread unless synchronous.
        EXPECT_EQ(r.log.count(mainId), 0u);
        // Each of these events ran on exactly one thread. That thread is the main thread only when
        // events are posted to it.
        for (auto* s : {&r.progress, &r.video, &r.complete}) {
            EXPECT_EQ(s->size(), 1u);
            EXPECT_EQ(s->count(mainId), synchronous ? 0u : 1u);
        }
        EXPECT_NEAR(ProbeDuration(tmp_.file(synchronous ? "sync.mkv" : "async.mkv")), 1.0, 0.15);
    }
}

// With no input file, the conversion ends through OnError on the worker, with the exact message
// below. The state returns to csNone and OnComplete never fires.
TEST_F(ConverterComponentTest, NoInputIsAnErrorOnTheWorkerAndNothingCompletes)
{
    auto c = Make("", "none.mkv");
    Recorder r;
    r.Attach(*c);
    c->Convert();
    RunUntilIdle(*c);
    EXPECT_EQ(r.errorMsg, "At least one input file must be specified");
    EXPECT_TRUE(r.complete.empty());
    EXPECT_EQ(r.error.count(std::this_thread::get_id()), 0u);  // OnError runs on the worker
    EXPECT_EQ(c->State(), csNone);
}

TEST_F(ConverterComponentTest, StopGivesAShorterValidFileAndOnStoppedInsteadOfOnComplete)
{
    auto c = Make(clip_, "stopped.mkv");
    Recorder r;
    r.Attach(*c);
    bool stopAsked = false;
    // Replaces the recorder's progress handler. Stop is requested once more than 2 s of source has
    // been converted, and the flag keeps later progress calls from asking again.
    c->OnProgress = [&](TAVConverter* s) {
        if (!stopAsked && s->ConvertedDuration() > 2.0) {
            stopAsked = true;
            s->Stop();
            s->Stop();  // a second stop changes nothing
        }
    };
    c->Convert();
    RunUntilIdle(*c);
    EXPECT_TRUE(stopAsked);
    EXPECT_EQ(r.stopped.size(), 1u);
    EXPECT_TRUE(r.complete.empty());
    EXPECT_TRUE(r.errorMsg.empty()) << r.errorMsg;
    double d = ProbeDuration(tmp_.file("stopped.mkv"));
    // The work done before the stop took effect is kept, so the output lands between the 2 s mark
    // and well short of the 8 s clip.
    EXPECT_GT(d, 1.5);  // the file has its trailer and what was converted
    EXPECT_LT(d, 4.0);
    EXPECT_EQ(c->State(), csNone);
}

TEST_F(ConverterComponentTest, PauseThenResumeCompletesTheSameOutput)
{
    auto c = Make(clip_, "paused.mkv");
    // A 3 s limit leaves the run unfinished when the pause is requested after 1 s.
    c->ConvertOptions().RecordingTime = 3000000;
    Recorder r;
    r.Attach(*c);
    std::atomic<bool> paused{false};
    // The flag makes only the first progress past 1 s request the pause. Later queued calls do
    // nothing.
    c->OnProgress = [&](TAVConverter* s) {
        if (!paused && s->ConvertedDuration() > 1.0) {
            paused = true;
            s->Pause();
        }
    };
    c->Convert();
    main_.RunUntil([&] { return c->State() == csPaused; });
    c->Pause();  // only a running conversion can be paused: nothing changes
    // Progress reaches the main thread while the worker goes on: it parks after the step it is in.
    main_.RunUntil([t0 = std::chrono::steady_clock::now()] { return std::chrono::steady_clock::now() - t0 > 200ms; });
    const double reached = c->ConvertedDuration();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    auto t0 = std::chrono::steady_clock::now();
    main_.RunUntil([&] { return std::chrono::steady_clock::now() - t0 > 2s; }, 100ms);
    getrusage(RUSAGE_SELF, &after);
    // Adds user and system time in seconds. For example, 1 s plus 500000 µs of user time and
    // 250000 µs of system time gives 1.75. The figure is only printed, not checked.
    auto cpu = [](const rusage& u) {
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    std::printf("[ paused  ] process CPU while paused for 2 s: %.3f s\n", cpu(after) - cpu(before));
    EXPECT_EQ(c->ConvertedDuration(), reached);  // nothing moved while paused
    EXPECT_EQ(c->State(), csPaused);
    c->Resume();
    RunUntilIdle(*c);
    EXPECT_EQ(r.complete.size(), 1u);
    // Resuming continues into the same output, so it still reaches the full 3 s limit.
    EXPECT_NEAR(ProbeDuration(tmp_.file("paused.mkv")), 3.0, 0.15);
}

TEST_F(ConverterComponentTest, StopWhilePausedEndsLikeAStop)
{
    auto c = Make(clip_, "pausestop.mkv");
    Recorder r;
    r.Attach(*c);
    // Every progress call past 0.5 s asks for a pause. Only the first of these finds the
    // conversion running.
    c->OnProgress = [&](TAVConverter* s) {
        if (s->ConvertedDuration() > 0.5)
            s->Pause();
    };
    c->Convert();
    main_.RunUntil([&] { return c->State() == csPaused; });
    // A stop requested in csPaused ends the run through OnStopped, not OnComplete, and still
    // leaves a readable file.
    c->Stop();
    RunUntilIdle(*c);
    EXPECT_EQ(r.stopped.size(), 1u);
    EXPECT_TRUE(r.complete.empty());
    EXPECT_GT(ProbeDuration(tmp_.file("pausestop.mkv")), 0.3);
}

TEST_F(ConverterComponentTest, HandlersThatThrowAreSwallowedWhereTheyShouldBe)
{
    auto c = Make(clip_, "throws.mkv");
    c->ConvertOptions().RecordingTime = 1000000;
    Recorder r;
    r.Attach(*c);
    // Both handlers are replaced after Attach so that they throw. The test expects neither
    // exception to reach OnError or cut the one-second output short.
    c->OnProgress = [](TAVConverter*) { throw std::runtime_error("progress handler failed"); };
    bool completeRan = false;
    c->OnComplete = [&](TAVConverter*) {
        completeRan = true;
        throw std::runtime_error("complete handler failed");
    };
    c->Convert();
    RunUntilIdle(*c);
    EXPECT_TRUE(completeRan);
    EXPECT_TRUE(r.errorMsg.empty()) << r.errorMsg;
    EXPECT_NEAR(ProbeDuration(tmp_.file("throws.mkv")), 1.0, 0.15);
}

TEST_F(ConverterComponentTest, SharedSemaphoreOfOneRunsConversionsOneAfterTheOther)
{
    // With one slot, the second converter must wait in csWaiting until the first one releases it.
    TAVSemaphore sem(1);
    auto a = Make(clip_, "first.mkv");
    auto b = Make(clip_, "second.mkv");
    a->ConvertOptions().RecordingTime = 2000000;
    b->ConvertOptions().RecordingTime = 1000000;
    Recorder ra, rb;
    ra.Attach(*a);
    rb.Attach(*b);
    bool sawWaiting = false, overlapped = false;
    a->OnProgress = [&](TAVConverter*) {
        if (b->State() == csWaiting)
            sawWaiting = true;
    };
    // Progress from the second converter while the first is still csRunning would mean both held
    // the slot at once.
    b->OnProgress = [&](TAVConverter*) {
        if (a->State() == csRunning)
            overlapped = true;
    };
    a->Convert(&sem);
    // Waits until the first converter has made a step, or has already finished. Either way it has
    // taken the slot before the second one asks for it.
    main_.RunUntil([&] { return a->StepCount() > 0 || a->State() == csNone; });
    b->Convert(&sem);
    main_.RunUntil([&] { return a->State() == csNone && b->State() == csNone; });
    a->WaitFor();
    b->WaitFor();
    EXPECT_TRUE(sawWaiting);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(ra.complete.size(), 1u);
    EXPECT_EQ(rb.complete.size(), 1u);
    // The slot is given back after both runs end.
    EXPECT_EQ(sem.Available(), 1);
}

TEST_F(ConverterComponentTest, TwoInputsAreReadByReaderThreads)
{
    auto c = Make(clip_, "two.mkv");
    c->InputFiles.Add(audio_);
    // "0:0" takes stream 0 of the clip (its video) and "1:0" takes stream 0 of the WAV (its
    // audio). Reading from two inputs is what starts the reader threads.
    c->ConvertOptions().StreamMaps.Add("0:0");
    c->ConvertOptions().StreamMaps.Add("1:0");
    Recorder r;
    r.Attach(*c);
    bool readers = false;
    // The flag stays true once any progress call has seen reader threads running.
    c->OnProgress = [&](TAVConverter* s) { readers = readers || s->ReaderThreadsRunning(); };
    c->Convert();
    RunUntilIdle(*c);
    ASSERT_TRUE(r.errorMsg.empty()) << r.errorMsg;
    EXPECT_TRUE(readers);
    EXPECT_FALSE(c->ReaderThreadsRunning());
    const std::string out = tmp_.file("two.mkv");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "a:0"), "aac");
    // The length follows the 8 s clip, not the 3 s tone.
    EXPECT_NEAR(ProbeDuration(out), 8.0, 0.3);
}

TEST_F(ConverterComponentTest, InMemoryStreamConvertsLikeTheFileOnDisk)
{
    auto stream = MemoryStream::FromFile(clip_);
    // The registration is declared before the converters and stays in scope for the whole test, so
    // its URL remains usable while the stream input is read.
    TAVStreamRegistration reg(&stream);
    auto fromFile = Make(clip_, "file.mkv");
    // The ".mkv" suffix is appended to the registered URL, so the stream input is named with the
    // same extension as the clip.
    auto fromStream = Make(reg.Url() + ".mkv", "stream.mkv");
    for (auto* c : {fromFile.get(), fromStream.get()}) {
        c->ConvertOptions().RecordingTime = 2000000;
        c->Convert();
        RunUntilIdle(*c);
    }
    const std::string a = tmp_.file("file.mkv"), b = tmp_.file("stream.mkv");
    EXPECT_EQ(testsupport::CountFrames(a), testsupport::CountFrames(b));
    EXPECT_EQ(testsupport::CountFrames(a, "a:0"), testsupport::CountFrames(b, "a:0"));
    EXPECT_NEAR(ProbeDuration(a), ProbeDuration(b), 0.01);
    // The source size reported for the stream input is the byte count of the in-memory copy.
    EXPECT_EQ(fromStream->SourceFileSize(), stream.Size());
}

TEST_F(ConverterComponentTest, ProgressDoesNotHoldTheWorker)
{
    auto c = Make(clip_, "progress.mkv");
    c->ConvertOptions().RecordingTime = 2000000;
    Recorder r;
    r.Attach(*c);
    // Clearing the frame handler leaves progress as the only main-thread event.
    c->OnVideoBuffer = nullptr;  // a frame handler on the main thread would hold the worker
    std::atomic<int> calls{0};
    c->OnProgress = [&](TAVConverter*) { ++calls; };
    c->Convert();
    // The main thread takes no calls until the worker has gone on by more than a second of source.
    while (c->ConvertedDuration() < 1.5 && c->State() != csNone)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(c->ConvertedDuration(), 1.5);
    EXPECT_EQ(calls, 0);
    RunUntilIdle(*c);
    EXPECT_EQ(r.complete.size(), 1u);
    // One call waited while the worker went on; the rest came one at a time, never more than the steps.
    EXPECT_GE(calls, 1);
    // Progress calls waiting to be delivered do not pile up one per step. Fewer calls arrive than
    // the worker made steps.
    EXPECT_LT(calls, c->StepCount());
}

// Each post wakes the main thread: however many steps a second the worker makes, progress comes at
// most once per interval.
TEST_F(ConverterComponentTest, ProgressReachesTheMainThreadAtMostOncePerInterval)
{
    // Converting the audio-only tone to MP3 takes many small steps, which makes the per-interval
    // limit on progress visible.
    auto c = Make(audio_, "rate.mp3");
    c->ConvertOptions().AudioOptions().AudioCodecName = "libmp3lame";
    Recorder r;
    r.Attach(*c);
    int calls = 0;
    c->OnProgress = [&](TAVConverter*) { ++calls; };
    const auto start = std::chrono::steady_clock::now();
    c->Convert();
    RunUntilIdle(*c);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.complete.size(), 1u);
    EXPECT_GE(calls, 1);
    // Dividing elapsed time by the interval counts whole intervals. A run four intervals long
    // allows at most five calls.
    EXPECT_LE(calls, elapsed / kProgressPostInterval + 1) << c->StepCount() << " steps";
    EXPECT_GT(c->StepCount(), 100);  // the worker made far more steps than that
}

TEST_F(ConverterComponentTest, VideoFrameHandlerDrawsIntoTheRowsItAsksFor)
{
    auto plain = Make(clip_, "plain.mkv");
    auto drawn = Make(clip_, "drawn.mkv");
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> frames{0}, wrongRows{0};
    drawn->OnVideoFrame = [&](TAVConverter*, TAVVideoFrame& f) {
        {
            std::lock_guard<std::mutex> g(lock);
            threads.insert(std::this_thread::get_id());
        }
        // Only frames one to ten are drawn on. At least 24 frames in the one-second output means
        // frame ten comes before the 0.6 s frame compared at the end.
        if (++frames > 10)
            return;  // later frames are left alone: nothing converted
        // Requests rows 100 to 139, which is 40 rows, and expects exactly that many rows to be
        // converted. The returned pointer is indexed with whole-frame row offsets and 4 bytes per
        // pixel.
        uint8_t* p = f.Pixels(100, 140);
        if (f.ConvertedRows() != 40)
            ++wrongRows;
        // Writes white into the first three bytes of each pixel in a 120 by 40 box covering x 100
        // to 219. Changed then reports the rows that were touched.
        for (int y = 100; y < 140; ++y)
            for (int x = 100; x < 220; ++x)
                std::fill_n(p + y * f.Stride() + x * 4, 3, uint8_t(255));
        f.Changed(100, 140);
    };
    for (auto* c : {plain.get(), drawn.get()}) {
        c->ConvertOptions().RecordingTime = 1000000;
        // ffv1 is applied to both converters, so the plain and drawn outputs can be compared.
        c->ConvertOptions().VideoOptions().VideoCodecName = "ffv1";  // lossless: pixels can be compared
        c->Convert();
        RunUntilIdle(*c);
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);  // on the worker
    EXPECT_GE(frames, 24);
    EXPECT_EQ(wrongRows, 0);
    auto a = testsupport::ReadFrame(tmp_.file("plain.mkv")), b = testsupport::ReadFrame(tmp_.file("drawn.mkv"));
    ASSERT_FALSE(b.rgb.empty());
    // The checked box is inset 2 pixels from the drawn one, so width 120 minus 4 is 116 and height
    // 40 minus 4 is 36. A small deviation is tolerated.
    EXPECT_LE(b.MaxDeviation(102, 102, 116, 36, 255, 255, 255), 6);  // the box is in the output
    // Rows that were not drawn into are the frame as it was, not a copy back from 32 bits.
    auto row = [](const testsupport::RgbFrame& f, int y) { return f.rgb.substr(size_t(y) * 320 * 3, 320 * 3); };
    std::string differing;
    for (int y = 0; y < 240; ++y)
        if (row(a, y) != row(b, y))
            differing += std::to_string(y) + " ";
    // Only rows 100 to 139 of the first frame differ from the plain output.
    EXPECT_EQ(differing, "100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 117 118 119 120 "
                         "121 122 123 124 125 126 127 128 129 130 131 132 133 134 135 136 137 138 139 ");
    auto later = testsupport::ReadFrame(tmp_.file("drawn.mkv"), 0.6);  // a frame that was left alone
    auto reference = testsupport::ReadFrame(tmp_.file("plain.mkv"), 0.6);
    EXPECT_TRUE(later.rgb == reference.rgb);
}

// A picture blended in the frame's own format touches the samples it covers and nothing else: the
// output differs from the plain one only inside the picture's rectangle (rounded out to the colour
// samples shared at its edges), and there it is the picture's white. Nothing is converted to 32 bits.
TEST_F(ConverterComponentTest, VideoFrameHandlerBlendsOnlyWherePicturesCover)
{
    auto plain = Make(clip_, "plain.mkv");
    auto blended = Make(clip_, "blended.mkv");
    // The picture is 41 by 17 pixels of opaque white RGBA, with a 164-byte stride, placed at (101,
    // 61). It covers x 101 to 141 and y 61 to 77.
    std::vector<uint8_t> white(size_t(41) * 17 * 4, 255);
    const TAVOverlayPicture box{white.data(), 41, 17, 41 * 4, 101, 61, TAVOverlayPicture::NewKey()};
    std::atomic<int> frames{0}, declined{0}, converted{0};
    // Blend returns false when it declines. ConvertedRows counts rows converted to 32 bits, and
    // both totals must stay at zero.
    blended->OnVideoFrame = [&](TAVConverter*, TAVVideoFrame& f) {
        ++frames;
        declined += !f.Blend(box);
        converted += f.ConvertedRows();
    };
    for (auto* c : {plain.get(), blended.get()}) {
        c->ConvertOptions().RecordingTime = 1000000;
        c->ConvertOptions().VideoOptions().VideoCodecName = "ffv1";  // lossless: samples can be compared
        // Frames are handed to the handler as YUV 4:2:0, so blending happens on those planes
        // directly.
        c->ConvertOptions().VideoOptions().FramePixFormat = AV_PIX_FMT_YUV420P;
        c->Convert();
        RunUntilIdle(*c);
    }
    EXPECT_GE(frames, 24);
    EXPECT_EQ(declined, 0);
    EXPECT_EQ(converted, 0);
    // Uses ffmpeg to extract one frame at time t as raw yuv420p. That is 320×240 luma bytes
    // followed by two 160×120 chroma planes, 115200 bytes in all.
    auto planes = [&](const std::string& name, double t) {
        return testsupport::Run({"ffmpeg", "-v", "error", "-ss", std::to_string(t), "-i", tmp_.file(name), "-frames:v",
                                 "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"})
            .out;
    };
    for (double t : {0.0, 0.52}) {
        const std::string a = planes("plain.mkv", t), b = planes("blended.mkv", t);
        ASSERT_EQ(a.size(), size_t(320 * 240 * 3 / 2));
        ASSERT_EQ(b.size(), a.size());
        int outside = 0, inside = 0, wrong = 0;
        size_t at = 0;
        for (int p = 0; p < 3; ++p) {
            // For the luma plane, s is 0 and each sample covers one pixel. For the two chroma
            // planes, s is 1 and each sample covers a 2×2 block, whose span in frame pixels is
            // computed below.
            const int s = p ? 1 : 0, w = 320 >> s, h = 240 >> s;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x, ++at) {
                    const int fx0 = x << s, fx1 = (x + 1) << s, fy0 = y << s, fy1 = (y + 1) << s;
                    // A sample that does not overlap the picture must match the plain output. A
                    // sample fully inside it must be limited-range white (235 luma, 128 chroma)
                    // within ±1. Partly covered chroma samples at the edges are not checked.
                    if (!(fx1 > 101 && fx0 < 142 && fy1 > 61 && fy0 < 78)) {
                        outside += a[at] != b[at];
                    } else if (fx0 >= 101 && fx1 <= 142 && fy0 >= 61 && fy1 <= 78) {
                        ++inside;
                        wrong += std::abs(uint8_t(b[at]) - (p ? 128 : 235)) > 1;
                    }
                }
        }
        EXPECT_EQ(outside, 0) << t;
        // Luma alone gives 41 × 17 = 697 inside samples. Chroma adds 20 × 8 fully covered samples
        // per plane, 1017 in all, so a result above 697 shows chroma was blended too.
        EXPECT_GT(inside, 41 * 17) << t;
        EXPECT_EQ(wrong, 0) << t;
    }
}

TEST_F(ConverterComponentTest, ControlsOutsideAConversionAndDestructionWhileRunning)
{
    {
        // Pause, Resume and Stop on a converter that never started leave it in csNone.
        auto idle = Make(clip_, "idle.mkv");
        idle->Pause();
        idle->Resume();
        idle->Stop();
        EXPECT_EQ(idle->State(), csNone);
    }
    auto c = Make(clip_, "destroyed.mkv");
    // Without an invoker, progress runs on the worker. It is counted here even though the main
    // queue is never pumped.
    c->SetMainThreadInvoker(nullptr);  // handlers on the worker: nothing waits for this thread
    std::atomic<int> steps{0};
    c->OnProgress = [&](TAVConverter*) { ++steps; };
    c->Convert();
    while (steps < 5)
        std::this_thread::sleep_for(5ms);
    // Destroying the converter mid-run still leaves an output file with a positive duration.
    c.reset();  // stops, waits for the worker, releases everything
    EXPECT_GT(ProbeDuration(tmp_.file("destroyed.mkv")), 0.0);
}

}  // namespace

namespace {

TEST_F(ConverterComponentTest, LiveOutputHandsH264AndPcmPacketsToTheLiveMuxer)
{
    auto c = Make(clip_, "unused.live");
    // The "live" format hands packets to the TLiveMuxer singleton instead of writing a file. The
    // check at the end confirms that no output file exists.
    c->ConvertOptions().OutputFormat = "live";
    c->ConvertOptions().VideoOptions().VideoCodecName.clear();  // the live output's own defaults
    c->ConvertOptions().AudioOptions().AudioCodecName.clear();
    c->ConvertOptions().RecordingTime = 1000000;
    TLiveMuxer& muxer = TLiveMuxer::Instance();
    // Clearing the shared singleton first means the counts below include only this run's packets.
    muxer.Clear();
    int video = 0, audio = 0;
    bool annexB = true, pcmStereo = true;
    muxer.OnFrame = [&](TLiveMuxer*, bool isVideo, const AVPacket* p) {
        (isVideo ? video : audio)++;
        static const uint8_t startCode[4] = {0, 0, 0, 1};
        // Each video packet must begin with a 00 00 00 01 start code. Each audio packet must be a
        // whole number of 4-byte frames, which is 2 bytes per sample times 2 channels.
        if (isVideo && (p->size < 5 || !std::equal(startCode, startCode + 4, p->data)))
            annexB = false;
        if (!isVideo && p->size % 4 != 0)
            pcmStereo = false;  // 16-bit samples, two channels
    };
    Recorder r;
    r.Attach(*c);
    c->Convert();
    RunUntilIdle(*c);
    // The handler captures this test's locals by reference. Clearing it before they go out of
    // scope keeps the singleton from calling into a finished test.
    muxer.OnFrame = nullptr;
    ASSERT_TRUE(r.errorMsg.empty()) << r.errorMsg;
    EXPECT_GE(video, 23);
    EXPECT_LE(video, 25);
    EXPECT_GT(audio, 10);
    EXPECT_TRUE(annexB);
    EXPECT_TRUE(pcmStereo);
    // Delivered video packets stay in the muxer, so the count it holds equals the count delivered.
    EXPECT_EQ(muxer.Count(true), size_t(video));  // the packets stay until the application releases them
    AVPacket* first = nullptr;
    int32_t duration = 0;
    int64_t pts = -1;
    int size = 0;
    uint8_t* data = nullptr;
    // Fetches the first video packet. Its pts must be in microseconds within the first 0.2 s, and
    // the reported size is four bytes less than the packet's.
    ASSERT_TRUE(muxer.GetFrame(true, first, duration, pts, size, data));
    EXPECT_GE(pts, 0);
    EXPECT_LT(pts, 200000);  // microseconds
    EXPECT_EQ(size, first->size - 4);
    EXPECT_FALSE(std::filesystem::exists(tmp_.file("unused.live")));
    // Emptying the singleton again leaves no packets behind for later tests.
    muxer.Clear();
}

}  // namespace
