// SPDX-License-Identifier: GPL-3.0-or-later
// A track as a WAV byte stream: its bytes are the image's sectors, reading ends at the track's end, an
// unreadable sector ends it after a bounded number of tries with a message, and FFmpeg opens it through
// "stream:N" with no format given.
#include "cd/CdTrackStream.h"

#include "TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using testsupport::MakeAudioCdImage;
using testsupport::TempDir;

std::string ReadAll(TAVStream& s, int block = 10000)
{
    std::string out;
    std::vector<uint8_t> buf(static_cast<size_t>(block));
    while (true) {
        int n = s.Read(buf.data(), block);
        if (n <= 0)
            break;
        out.append(reinterpret_cast<const char*>(buf.data()), size_t(n));
    }
    return out;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le32(const std::string& s, size_t at)
{
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

class TrackStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        cue = MakeAudioCdImage(dir.path(), {150, 75, 110});
        ASSERT_FALSE(cue.empty());
        bin = FileBytes(dir.file("disc.bin"));
        ASSERT_EQ(bin.size(), size_t(335) * kCdSectorBytes);
    }
    TempDir dir;
    std::string cue, bin;
};

TEST_F(TrackStream, EveryTrackIsAWavHeaderAndItsOwnSectorsToTheLastOne)
{
    const int32_t first[] = {0, 150, 225}, count[] = {150, 75, 110};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TCdTrackStream s(cue, first[i], count[i]);
        const size_t dataBytes = size_t(count[i]) * kCdSectorBytes;
        EXPECT_EQ(s.Size(), int64_t(44 + dataBytes));
        std::string all = ReadAll(s, 7001);  // reads across the chunk and sector edges
        ASSERT_EQ(all.size(), 44 + dataBytes);
        EXPECT_EQ(all.substr(0, 4), "RIFF");
        EXPECT_EQ(all.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le32(all, 24), 44100u);
        EXPECT_EQ(Le32(all, 40), dataBytes);
        EXPECT_TRUE(all.compare(44, dataBytes, bin, size_t(first[i]) * kCdSectorBytes, dataBytes) == 0);
        EXPECT_EQ(s.Error(), "");
        uint8_t byte;
        EXPECT_EQ(s.Read(&byte, 1), 0);  // and at the end it stays there
    }
}

TEST_F(TrackStream, SeeksAnywhereInsideAndNowhereOutside)
{
    TCdTrackStream s(cue, 150, 75);
    const int64_t at = 44 + 40 * kCdSectorBytes + 1000;
    ASSERT_EQ(s.Seek(at), at);
    uint8_t buf[5000];
    ASSERT_EQ(s.Read(buf, sizeof buf), int(sizeof buf));
    EXPECT_EQ(std::memcmp(buf, bin.data() + (150 + 40) * kCdSectorBytes + 1000, sizeof buf), 0);
    EXPECT_EQ(s.Position(), at + int64_t(sizeof buf));
    EXPECT_LT(s.Seek(s.Size() + 1), 0);
    EXPECT_LT(s.Seek(-1), 0);
    EXPECT_EQ(s.Seek(s.Size()), s.Size());
    EXPECT_EQ(s.Read(buf, 10), 0);
}

TEST_F(TrackStream, ImageShorterThanItsCueSheetIsRefusedWithAMessage)
{
    fs::resize_file(dir.file("disc.bin"), uint64_t(200) * kCdSectorBytes);  // cut inside track 2
    for (auto range : {std::pair<int32_t, int32_t>{150, 75}, {225, 0}}) {
        try {
            TCdTrackStream s(cue, range.first, range.second);
            ADD_FAILURE() << "opened sectors from " << range.first;
        } catch (const TCdError& e) {
            EXPECT_NE(std::string(e.what()).find("the disc ends at sector 200"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(cue), std::string::npos) << e.what();
        }
    }
    TCdTrackStream whole(cue, 0, 150);  // the first track is all there
    EXPECT_EQ(ReadAll(whole).size(), 44u + 150 * kCdSectorBytes);

    // A drive whose disc is gone (the null device answers like an empty drive).
    try {
        TCdTrackStream s("/dev/null", 0, 75);
        ADD_FAILURE() << "opened a track without a disc";
    } catch (const TCdError& e) {
        EXPECT_NE(std::string(e.what()).find("There is no disc in /dev/null"), std::string::npos) << e.what();
    }
}

// A reader over the image's bytes whose sectors in bad fail (all of them, or the first failures tries).
struct FlakyReader {
    const std::string* bin;
    int32_t bad;
    int failures;  // how often the bad sector fails before it reads; a large number: always
    std::shared_ptr<int> triesOfBad = std::make_shared<int>(0);
    bool operator()(int32_t first, int count, uint8_t* buffer) const
    {
        if (bad >= first && bad < first + count) {
            ++*triesOfBad;
            if (*triesOfBad <= failures)
                return false;
        }
        std::memcpy(buffer, bin->data() + size_t(first) * kCdSectorBytes, size_t(count) * kCdSectorBytes);
        return true;
    }
};

TEST_F(TrackStream, UnreadableSectorEndsTheTrackAfterBoundedTriesWithAMessage)
{
    FlakyReader reader{&bin, 160, 1 << 30};
    TCdTrackStream s(reader, "/dev/sr9", 150, 75);
    std::string got = ReadAll(s);
    // Everything before the bad sector came through, then reading failed for good.
    EXPECT_EQ(got.size(), 44u + 10 * kCdSectorBytes);
    uint8_t byte;
    EXPECT_LT(s.Read(&byte, 1), 0);
    // One chunk read, then the sector alone MaxTries times.
    EXPECT_EQ(*reader.triesOfBad, 1 + TCdTrackStream::MaxTries);
    EXPECT_NE(s.Error().find("sector 160"), std::string::npos) << s.Error();
    EXPECT_NE(s.Error().find("/dev/sr9"), std::string::npos) << s.Error();
    EXPECT_NE(s.Error().find("00:00.10"), std::string::npos) << s.Error();  // its place in the track
}

TEST_F(TrackStream, SectorThatReadsOnARetryLosesNothing)
{
    FlakyReader reader{&bin, 160, 2};
    TCdTrackStream s(reader, "/dev/sr9", 150, 75);
    std::string got = ReadAll(s);
    ASSERT_EQ(got.size(), 44u + 75 * kCdSectorBytes);
    EXPECT_TRUE(got.compare(44, 75 * kCdSectorBytes, bin, 150 * kCdSectorBytes, 75 * kCdSectorBytes) == 0);
    EXPECT_EQ(s.Error(), "");
}

TEST_F(TrackStream, AbortEndsReadingAtOnceWithoutAnError)
{
    // A stop arrives while the drive struggles with a sector: no retry follows.
    int calls = 0;
    TCdTrackStream* stream = nullptr;
    TCdTrackStream s(
        [&](int32_t, int, uint8_t*) {
            ++calls;
            stream->Abort();
            return false;
        },
        "/dev/sr9", 0, 75);
    stream = &s;
    uint8_t buf[100];
    ASSERT_EQ(s.Seek(44), 44);
    EXPECT_LT(s.Read(buf, sizeof buf), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_LT(s.Read(buf, sizeof buf), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.Error(), "");
}

TEST_F(TrackStream, FFmpegOpensTheRegisteredTrackAsWavOfItsExactLength)
{
    TCdTrackStream s(cue, 225, 110);
    TAVStreamRegistration reg(&s);
    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(AVOpenInput(&ctx, reg.Url().c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(avformat_find_stream_info(ctx, nullptr), 0);
    EXPECT_STREQ(ctx->iformat->name, "wav");
    ASSERT_EQ(ctx->nb_streams, 1u);
    EXPECT_EQ(ctx->streams[0]->codecpar->sample_rate, 44100);
    EXPECT_EQ(ctx->streams[0]->codecpar->ch_layout.nb_channels, 2);
    EXPECT_NEAR(ctx->duration / double(AV_TIME_BASE), 110.0 / 75, 1.0 / 75);
    AVCloseInput(&ctx);
}

}  // namespace
