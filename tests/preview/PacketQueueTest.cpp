// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/PacketQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A packet with a payload of the given size; keeps an extra reference to its buffer so tests can
// see whether the queue released its own.
struct TestPacket {
    // Allocates a packet with a payload of size bytes and takes a second reference to its buffer,
    // so the count is 2 while the packet owns it.
    explicit TestPacket(int size, int stream = 0)
    {
        pkt = av_packet_alloc();
        av_new_packet(pkt, size);
        pkt->stream_index = stream;
        watch = av_buffer_ref(pkt->buf);
    }
    ~TestPacket()
    {
        av_packet_free(&pkt);
        av_buffer_unref(&watch);
    }
    // References other than watch: 1 while the packet or the queue still holds the buffer, 0 once
    // released.
    int OtherRefs() const { return av_buffer_get_ref_count(watch) - 1; }
    AVPacket* pkt;
    AVBufferRef* watch;
};

class PacketQueueTest : public ::testing::Test {
protected:
    PacketQueueTest()
    {
        // Each marker's data points at the marker itself, giving it a distinct address the tests
        // compare against to recognise it.
        flush.data = reinterpret_cast<uint8_t*>(&flush);
        eof.data = reinterpret_cast<uint8_t*>(&eof);
    }
    AVPacket flush{};
    AVPacket eof{};
    // Declared after flush and eof, so it is constructed once their addresses exist.
    TAVPacketQueue queue{&flush, &eof};
    AVPacket out{};
};

TEST_F(PacketQueueTest, RefusesPutsUntilStartedThenBeginsSerialOneWithTheFlushMarker)
{
    EXPECT_TRUE(queue.AbortRequest());
    EXPECT_EQ(queue.Serial(), 0);
    EXPECT_EQ(queue.FlushPkt(), &flush);
    EXPECT_EQ(queue.EofPkt(), &eof);

    TestPacket p(100);
    // Before Start the queue is aborted: Put returns -1 and releases the packet.
    EXPECT_EQ(queue.Put(p.pkt), -1);
    EXPECT_EQ(p.OtherRefs(), 0) << "a refused packet must be released";
    EXPECT_EQ(queue.NbPackets(), 0);

    queue.Start();
    EXPECT_FALSE(queue.AbortRequest());
    EXPECT_EQ(queue.Serial(), 1);
    EXPECT_EQ(queue.NbPackets(), 1);
    // Start queues the flush marker as the first packet; its payload is empty, so Size is one
    // node's overhead.
    EXPECT_EQ(queue.Size(), TAVPacketQueue::NodeSize);

    int serial = -1;
    ASSERT_EQ(queue.Get(&out, 0, &serial), 1);
    EXPECT_EQ(out.data, flush.data);
    EXPECT_EQ(serial, 1);
    EXPECT_EQ(queue.Size(), 0);
}

TEST_F(PacketQueueTest, WithoutFlushMarkerStartQueuesNothingAndKeepsSerialZero)
{
    TAVPacketQueue plain(nullptr, nullptr);
    plain.Start();
    EXPECT_EQ(plain.Serial(), 0);
    EXPECT_EQ(plain.NbPackets(), 0);
    TestPacket p(10);
    EXPECT_EQ(plain.Put(p.pkt), 0);
    int serial = -1;
    ASSERT_EQ(plain.Get(&out, 0, &serial), 1);
    EXPECT_EQ(serial, 0);
    av_packet_unref(&out);
}

TEST_F(PacketQueueTest, PacketsKeepTheSerialOfTheirQueueingAndSizeCountsPayloadPlusNode)
{
    queue.Start();
    ASSERT_EQ(queue.Get(&out, 0), 1);  // the start marker

    TestPacket a(100, 1), b(7, 2);
    ASSERT_EQ(queue.Put(a.pkt), 0);
    // Putting the flush marker raises the serial to 2, and packets queued after it carry 2.
    ASSERT_EQ(queue.Put(&flush), 0);
    ASSERT_EQ(queue.Put(b.pkt), 0);
    ASSERT_EQ(queue.put_nullpacket(3), 0);
    EXPECT_EQ(queue.Serial(), 2);
    EXPECT_EQ(queue.NbPackets(), 4);
    // Two payloads, 100 and 7 bytes, plus the overhead of four nodes.
    EXPECT_EQ(queue.Size(), 100 + 7 + 4 * TAVPacketQueue::NodeSize);

    struct Expected {
        int stream, size, serial;
    };
    const Expected order[] = {{1, 100, 1}, {flush.stream_index, 0, 2}, {2, 7, 2}, {3, 0, 2}};
    for (const auto& e : order) {
        int serial = -1;
        ASSERT_EQ(queue.Get(&out, 0, &serial), 1);
        EXPECT_EQ(out.stream_index, e.stream);
        EXPECT_EQ(out.size, e.size);
        EXPECT_EQ(serial, e.serial);
        // The flush marker belongs to the fixture and holds no buffer, so only real packets are
        // unreferenced.
        if (out.data != flush.data)
            av_packet_unref(&out);
    }
    EXPECT_EQ(queue.NbPackets(), 0);
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(a.OtherRefs(), 0);
    // An empty non-blocking Get returns -1.
    EXPECT_EQ(queue.Get(&out, 0), -1);
}

TEST_F(PacketQueueTest, FlushReleasesEverythingButKeepsTheSerial)
{
    queue.Start();
    queue.Put(&flush);
    TestPacket a(50), b(60);
    queue.Put(a.pkt);
    queue.Put(b.pkt);
    ASSERT_EQ(queue.NbPackets(), 4);
    ASSERT_EQ(queue.Serial(), 2);

    // Flush drops the four packets and releases their buffers but leaves the serial at 2, so later
    // packets still carry 2.
    queue.Flush();
    EXPECT_EQ(queue.NbPackets(), 0);
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(queue.Serial(), 2);
    EXPECT_EQ(a.OtherRefs(), 0);
    EXPECT_EQ(b.OtherRefs(), 0);
    EXPECT_EQ(queue.Get(&out, 0), -1);

    TestPacket c(5);
    ASSERT_EQ(queue.Put(c.pkt), 0);
    int serial = -1;
    ASSERT_EQ(queue.Get(&out, 0, &serial), 1);
    EXPECT_EQ(serial, 2);
    av_packet_unref(&out);
}

TEST_F(PacketQueueTest, BlockingGetWaitsForAPut)
{
    queue.Start();
    ASSERT_EQ(queue.Get(&out, 0), 1);
    ASSERT_EQ(queue.Get(&out, 0), -1) << "an empty non-blocking get returns at once";

    AVPacket got{};
    // A blocking Get on another thread must still be waiting after 100 ms, and returns only after
    // the Put.
    auto getter = std::async(std::launch::async, [&] { return queue.Get(&got, 1); });
    EXPECT_EQ(getter.wait_for(100ms), std::future_status::timeout);
    TestPacket p(33);
    ASSERT_EQ(queue.Put(p.pkt), 0);
    ASSERT_EQ(getter.get(), 1);
    EXPECT_EQ(got.size, 33);
    av_packet_unref(&got);
}

TEST_F(PacketQueueTest, AbortWakesABlockedGetAndRefusesLaterPuts)
{
    queue.Start();
    ASSERT_EQ(queue.Get(&out, 0), 1);
    auto getter = std::async(std::launch::async, [&] {
        AVPacket got{};
        return queue.Get(&got, 1);
    });
    EXPECT_EQ(getter.wait_for(100ms), std::future_status::timeout);
    // Abort wakes the waiting Get, which returns -1; later Puts are refused and release their
    // packet.
    queue.Abort();
    EXPECT_EQ(getter.get(), -1);

    TestPacket p(10);
    EXPECT_EQ(queue.Put(p.pkt), -1);
    EXPECT_EQ(p.OtherRefs(), 0);
}

TEST_F(PacketQueueTest, ProducerAndConsumerThreadsSeeEveryPacketInOrder)
{
    queue.Start();
    ASSERT_EQ(queue.Get(&out, 0), 1);
    // The producer frees its packet right after Put, so every payload the consumer reads must be
    // held by the queue; pts gives the order.
    constexpr int kCount = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            AVPacket* p = av_packet_alloc();
            av_new_packet(p, 16);
            p->pts = i;
            queue.Put(p);
            av_packet_free(&p);
        }
    });
    int next = 0;
    while (next < kCount) {
        AVPacket got{};
        ASSERT_EQ(queue.Get(&got, 1), 1);
        EXPECT_EQ(got.pts, next);
        ++next;
        av_packet_unref(&got);
    }
    producer.join();
    // Once everything has been taken, Size returns to 0.
    EXPECT_EQ(queue.Size(), 0);
}

}  // namespace
