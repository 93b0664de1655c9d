// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CircularBuffer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

// The values wrap as uint8_t, so Bytes(3, 254) gives 254, 255, 0.
std::vector<uint8_t> Bytes(int n, uint8_t first)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// An empty ring of 100 reports 100 free bytes but takes at most 99. A write of all 100 fails and
// moves nothing.
TEST(CircularBufferTest, HoldsAtMostCapacityMinusOneBytes)
{
    TCircularBuffer ring(100);
    EXPECT_EQ(ring.GetMaxWriteBytes(), 100);
    EXPECT_EQ(ring.GetMaxReadBytes(), 0);
    auto data = Bytes(100, 0);
    EXPECT_FALSE(ring.Write(data.data(), 100));
    EXPECT_EQ(ring.WritePosition(), 0);
    EXPECT_TRUE(ring.Write(data.data(), 99));
    EXPECT_EQ(ring.GetMaxReadBytes(), 99);
    EXPECT_EQ(ring.GetMaxWriteBytes(), 1);
    EXPECT_FALSE(ring.Write(data.data(), 1)) << "the last free byte is never filled";
}

TEST(CircularBufferTest, ReadIsAllOrNothing)
{
    TCircularBuffer ring(100);
    auto data = Bytes(30, 1);
    ASSERT_TRUE(ring.Write(data.data(), 30));
    std::vector<uint8_t> out(31, 0xEE);
    // A read asking for more than is held fails without moving the read position or touching the
    // output.
    EXPECT_FALSE(ring.Read(out.data(), 31));
    EXPECT_EQ(ring.ReadPosition(), 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_TRUE(ring.Read(out.data(), 30));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(ring.GetMaxReadBytes(), 0);
}

// After 60 bytes went in and out, a second write either ends exactly at the end or wraps.
struct WrapCase {
    // Bytes written after the first 60 went in and out.
    int write;
    // The write position expected after them.
    int expectedWritePos;
};

class CircularBufferWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(CircularBufferWrapTest, WriteAfterSixtyInAndOutWrapsAtTheEnd)
{
    const WrapCase c = GetParam();
    TCircularBuffer ring(100);
    auto first = Bytes(60, 0);
    std::vector<uint8_t> sink(60);
    ASSERT_TRUE(ring.Write(first.data(), 60));
    ASSERT_TRUE(ring.Read(sink.data(), 60));

    auto data = Bytes(c.write, 100);
    ASSERT_TRUE(ring.Write(data.data(), c.write));
    EXPECT_EQ(ring.WritePosition(), c.expectedWritePos);
    for (int i = 0; i < c.write; ++i)
        EXPECT_EQ(*ring.GetPtr((60 + i) % 100), data[size_t(i)]) << "byte " << i;

    std::vector<uint8_t> out(size_t(c.write));
    ASSERT_TRUE(ring.Read(out.data(), c.write));
    EXPECT_EQ(out, data);
    EXPECT_EQ(ring.GetMaxReadBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CircularBufferWrapTest,
                         ::testing::Values(WrapCase{40, 0}, WrapCase{50, 10}, WrapCase{39, 99}),
                         [](const auto& info) { return "Write" + std::to_string(info.param.write); });

TEST(CircularBufferTest, ReadEndingAtTheEndLeavesReadPositionAtCapacityAndContinuesFromZero)
{
    TCircularBuffer ring(100);
    auto a = Bytes(60, 0);
    std::vector<uint8_t> out(60);
    ASSERT_TRUE(ring.Write(a.data(), 60));
    ASSERT_TRUE(ring.Read(out.data(), 60));
    auto b = Bytes(70, 60);  // 40 at the end, 30 from the start
    ASSERT_TRUE(ring.Write(b.data(), 70));

    ASSERT_TRUE(ring.Read(out.data(), 40));
    // A read that ends at the end leaves the position at 100, not 0. Thirty bytes are held, so 70
    // are reported free.
    EXPECT_EQ(ring.ReadPosition(), 100);
    EXPECT_EQ(ring.GetMaxReadBytes(), 30);
    EXPECT_EQ(ring.GetMaxWriteBytes(), 70);

    ASSERT_TRUE(ring.Read(out.data(), 30));
    // The next read continues from 0 and ends at 30, giving b's bytes 40 to 69.
    EXPECT_EQ(ring.ReadPosition(), 30);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 30, b.begin() + 40));
}

TEST(CircularBufferTest, ClearEmptiesAndResizeKeepsContents)
{
    TCircularBuffer ring(100);
    auto a = Bytes(20, 5);
    ASSERT_TRUE(ring.Write(a.data(), 20));
    // Growing the ring keeps the 20 unread bytes.
    ring.SetSize(200);
    EXPECT_EQ(ring.Size(), 200);
    EXPECT_EQ(ring.GetMaxReadBytes(), 20);
    std::vector<uint8_t> out(20);
    ASSERT_TRUE(ring.Read(out.data(), 20));
    EXPECT_EQ(out, a);
    ASSERT_TRUE(ring.Write(a.data(), 20));
    ring.Clear();
    EXPECT_EQ(ring.GetMaxReadBytes(), 0);
    EXPECT_EQ(ring.WritePosition(), 0);
    EXPECT_EQ(ring.ReadPosition(), 0);
}

TEST(CircularBufferTest, ShrinkingBelowThePositionsEmptiesTheRingInsteadOfPointingOutside)
{
    TCircularBuffer ring(100);
    auto a = Bytes(80, 0);
    ASSERT_TRUE(ring.Write(a.data(), 80));
    // The write position of 80 lies past the new size of 50, so the ring is emptied. After that,
    // 49 bytes (the size minus one) still fit.
    ring.SetSize(50);
    EXPECT_EQ(ring.GetMaxReadBytes(), 0);
    ASSERT_TRUE(ring.Write(a.data(), 49));
    std::vector<uint8_t> out(49);
    ASSERT_TRUE(ring.Read(out.data(), 49));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), a.begin()));
}

// Resident memory of this process in bytes (Linux).
long ResidentBytes()
{
    long pages = 0, resident = 0;
    // The second statm field is the count of resident pages.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    // The count is taken as 4096-byte pages.
    return resident * 4096;
}

TEST(CircularBufferTest, ALargeRingTakesMemoryOnlyWhereItIsUsed)
{
    constexpr int kSize = 96 << 20;  // a DVD title's ring is about half of this
    const long before = ResidentBytes();
    TCircularBuffer ring(kSize);
    auto a = Bytes(1 << 20, 3);
    std::vector<uint8_t> out(a.size());
    ASSERT_TRUE(ring.Write(a.data(), int(a.size())));
    ASSERT_TRUE(ring.Read(out.data(), int(out.size())));
    EXPECT_EQ(out, a);
    // Only 1 MiB is written and read, so growth must stay under a quarter of the 96 MiB ring (24
    // MiB).
    EXPECT_LT(ResidentBytes() - before, long(kSize / 4)) << "the storage was filled when the ring was made";
}

TEST(CircularBufferTest, WriterAndReaderThreadsPassABytestreamIntact)
{
    // A ring of 257 with chunks of 61 and 37 makes writes and reads wrap at many different
    // offsets.
    TCircularBuffer ring(257);
    constexpr int kTotal = 200000;
    std::thread writer([&] {
        uint8_t chunk[61];
        int sent = 0;
        while (sent < kTotal) {
            int n = std::min<int>(int(sizeof chunk), kTotal - sent);
            for (int i = 0; i < n; ++i)
                chunk[i] = uint8_t((sent + i) * 7);
            // A write fails when the chunk does not fit. The writer then yields and sends the same
            // chunk again.
            if (ring.Write(chunk, n))
                sent += n;
            else
                std::this_thread::yield();
        }
    });
    int got = 0;
    bool intact = true;
    uint8_t chunk[37];
    while (got < kTotal) {
        int n = std::min<int>(int(sizeof chunk), kTotal - got);
        if (!ring.Read(chunk, n)) {
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < n; ++i)
            intact = intact && chunk[i] == uint8_t((got + i) * 7);
        got += n;
    }
    writer.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(ring.GetMaxReadBytes(), 0);
}

}  // namespace
