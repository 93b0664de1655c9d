// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/LiveMuxer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Payload byte i holds i, so a test can tell where the returned data starts; every packet gets a
// duration of 40000.
AVPacket* MakePacket(int size, int64_t pts)
{
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, size);
    for (int i = 0; i < size; ++i)
        p->data[i] = uint8_t(i);
    p->pts = pts;
    p->duration = 40000;
    return p;
}

TEST(LiveMuxerTest, FullVideoListBlocksTheProducerUntilAPacketIsReleased)
{
    TLiveMuxer muxer;
    // Three video packets fill the list, so the fourth AddPacket below must wait.
    muxer.SetMaxVideoPacket(3);
    int published = 0;
    // Counts only the video packets published; the test expects all four, the blocked one
    // included, once it gets in.
    muxer.OnFrame = [&](TLiveMuxer*, bool video, const AVPacket*) { published += video ? 1 : 0; };
    for (int i = 0; i < 3; ++i) {
        AVPacket* p = MakePacket(16, i);
        muxer.AddPacket(true, p);
        av_packet_free(&p);
    }
    std::atomic<bool> added{false};
    // Fourth video packet, added on another thread because the call is expected to block.
    std::thread producer([&] {
        AVPacket* p = MakePacket(16, 3);
        muxer.AddPacket(true, p);
        av_packet_free(&p);
        added = true;
    });
    // The audio list is independent of the full video list.
    AVPacket* a = MakePacket(8, 0);
    muxer.AddPacket(false, a);
    av_packet_free(&a);
    // Gives the producer time to get through if it were not blocked; added must still be false.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(added.load());
    EXPECT_EQ(muxer.Count(true), 3u);

    AVPacket* oldest = nullptr;
    int32_t duration = 0;
    int64_t pts = -1;
    int size = 0;
    uint8_t* data = nullptr;
    ASSERT_TRUE(muxer.GetFrame(true, oldest, duration, pts, size, data));
    EXPECT_EQ(pts, 0);
    EXPECT_EQ(duration, 40000);
    EXPECT_EQ(size, 12);  // video frames skip a 4-byte prefix
    // Byte 4 is first because the payload holds 0, 1, 2 and so on, and the first four bytes are
    // skipped.
    EXPECT_EQ(data[0], 4);
    // Releasing the oldest frees a slot; join then returns because the waiting add completes,
    // bringing the count back to 3.
    muxer.ReleasePkt(true, oldest);
    producer.join();
    EXPECT_TRUE(added.load());
    EXPECT_EQ(muxer.Count(true), 3u);
    EXPECT_EQ(published, 4);

    ASSERT_TRUE(muxer.GetFrame(false, oldest, duration, pts, size, data));
    EXPECT_EQ(size, 8);  // audio keeps the whole packet
    muxer.Clear();
    EXPECT_FALSE(muxer.GetFrame(true, oldest, duration, pts, size, data));
    EXPECT_EQ(muxer.Count(false), 0u);
}

TEST(LiveMuxerTest, InactiveMuxerTakesNothingAndDeactivationFreesAWaitingProducer)
{
    TLiveMuxer muxer;
    muxer.SetMaxAudioPacket(1);
    AVPacket* p = MakePacket(4, 0);
    muxer.AddPacket(false, p);
    // The list limit is 1 and already holds one packet, so this second add waits until the muxer
    // is deactivated.
    std::thread producer([&] { muxer.AddPacket(false, p); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    muxer.SetActive(false);
    producer.join();
    muxer.AddPacket(false, p);
    // The waiting add may have been taken or dropped when released, so only an upper bound is
    // checked.
    EXPECT_LE(muxer.Count(false), 2u);
    muxer.Clear();
    muxer.AddPacket(false, p);
    // After Clear the muxer is still inactive, so this add leaves the list empty.
    EXPECT_EQ(muxer.Count(false), 0u);
    av_packet_free(&p);
}

}  // namespace
