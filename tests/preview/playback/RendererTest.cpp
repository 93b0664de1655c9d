// SPDX-License-Identifier: GPL-3.0-or-later
// The renderers' timing against the clock: late pictures are dropped, except the first one after a start
// or a seek, which is shown however late it comes; a paused renderer tells the graph when it holds its
// first sample.
#include "preview/playback/ReferenceClock.h"
#include "preview/playback/Renderers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace playback;

TEST(VideoRenderer, FirstPictureAfterAStartOrASeekIsShownEvenWhenLate)
{
    TSystemClock clock;
    TNullVideoRenderer video;
    video.SetClock(&clock);
    TMediaType mt;
    mt.majortype = TMajorType::Video;
    mt.formattype = TFormatType::VideoInfo;
    mt.subtype = TSubType::NV12;
    ASSERT_EQ(video.ReceiveConnection(mt), S_OK);
    TMediaSample picture(16);
    picture.SetActualDataLength(16);
    auto deliver = [&](TReferenceTime start) {
        picture.SetTime(start, start + 400'000);
        EXPECT_EQ(video.Receive(picture), S_OK);
    };
    video.Pause();
    // The stream started ten seconds ago: pictures of its first second are all late.
    video.Run(clock.GetTime() - 10 * 10'000'000LL);
    deliver(0);
    deliver(400'000);
    deliver(800'000);
    EXPECT_EQ(video.Stats().presented, 1);
    EXPECT_EQ(video.Stats().dropped, 2);
    // A seek: the first picture after it is shown again.
    video.BeginFlush();
    video.EndFlush();
    deliver(1'200'000);
    deliver(1'600'000);
    EXPECT_EQ(video.Stats().presented, 2);
    EXPECT_EQ(video.Stats().dropped, 3);
    video.Stop();
}

namespace {

// Records what a renderer tells the graph.
class EventLog : public IGraphEventSink {
public:
    void NotifyEvent(int code, int64_t, void*) override
    {
        std::lock_guard lock(mutex);
        codes.push_back(code);
        cond.notify_all();
    }
    size_t Count(int code)
    {
        std::lock_guard lock(mutex);
        return size_t(std::count(codes.begin(), codes.end(), code));
    }
    bool WaitFor(int code, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        return cond.wait_for(lock, limit, [&] { return std::count(codes.begin(), codes.end(), code) > 0; });
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<int> codes;
};

}  // namespace

TEST(Renderer, PausedItIsReadyWithItsFirstSampleAndSaysSo)
{
    TSystemClock clock;
    EventLog events;
    TNullAudioRenderer sound;
    sound.SetClock(&clock);
    sound.SetEventSink(&events);
    TMediaType mt;
    mt.majortype = TMajorType::Audio;
    mt.formattype = TFormatType::WaveFormatEx;
    mt.subtype = TSubType::PCM;
    mt.wave.nChannels = 2;
    mt.wave.wBitsPerSample = 16;
    ASSERT_EQ(sound.ReceiveConnection(mt), S_OK);
    TMediaSample first(64), second(64);
    first.SetActualDataLength(64);
    first.SetTime(0, 100'000);
    second.SetActualDataLength(64);
    second.SetTime(100'000, 200'000);

    sound.Pause();
    EXPECT_FALSE(sound.Ready());
    ASSERT_EQ(sound.Receive(first), S_OK);  // taken at once while paused
    EXPECT_TRUE(sound.Ready());
    EXPECT_EQ(events.Count(EC_READY), 1u);

    // The next sample waits for the clock; when the graph does not start it, the renderer says so once.
    const auto held = std::chrono::steady_clock::now();
    std::thread streaming([&] { EXPECT_EQ(sound.Receive(second), S_OK); });
    ASSERT_TRUE(events.WaitFor(EC_READY_TIMEOUT, std::chrono::seconds(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(TBaseRenderer::ReadyTimeoutMs - 50));
    EXPECT_EQ(sound.Stats().presented, 1);
    sound.Run(clock.GetTime());
    streaming.join();
    EXPECT_EQ(sound.Stats().presented, 2);
    EXPECT_EQ(events.Count(EC_READY), 1u);  // a running renderer announces nothing
    EXPECT_EQ(events.Count(EC_READY_TIMEOUT), 1u);

    // A flush (a seek) takes the readiness away; the end of the stream while paused gives it back.
    sound.Pause();
    sound.BeginFlush();
    sound.EndFlush();
    EXPECT_FALSE(sound.Ready());
    ASSERT_EQ(sound.EndOfStream(), S_OK);
    EXPECT_TRUE(sound.Ready());
    EXPECT_EQ(events.Count(EC_READY), 2u);
    sound.Stop();
}
