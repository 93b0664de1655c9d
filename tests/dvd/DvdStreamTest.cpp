// SPDX-License-Identifier: GPL-3.0-or-later
#include "dvd/DvdStream.h"

#include "DvdFixture.h"
#include "ffmpeg/StreamProtocol.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using dvdfixture::SharedDisc;
// Block positions such as ChapterPos are counted in blocks; multiplying by kBlock turns them into
// byte offsets in the VOB.
constexpr int kBlock = TDvdStream::BlockSize;

// The disc's title N is the only content of VTS_0N_1.VOB, block for block: the reference bytes.
std::vector<uint8_t> TitleVob(int title)
{
    // The name is built as "VTS_0" plus the number, so it only fits titles 1 to 9. The whole file
    // is read into memory.
    std::ifstream in(SharedDisc().folder + "/VIDEO_TS/VTS_0" + std::to_string(title) + "_1.VOB", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads chunk-sized pieces and keeps n bytes of each, stopping at the first return of 0 or less.
std::vector<uint8_t> ReadToEnd(TDvdStream& s, int chunk)
{
    std::vector<uint8_t> all, buf(static_cast<size_t>(chunk));
    for (int n; (n = s.Read(buf.data(), chunk)) > 0;)
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    return all;
}

// The bounds are checked before std::equal so the comparison never runs past ref. An empty got at
// a valid offset counts as equal.
bool SameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& ref, int64_t refOffset)
{
    return refOffset >= 0 && refOffset + int64_t(got.size()) <= int64_t(ref.size()) &&
           std::equal(got.begin(), got.end(), ref.begin() + refOffset);
}

// One constructor call expected to fail and the exact message it must throw.
struct BadOpen {
    std::string path;  // empty: the fixture disc
    int title, chapter, through;
    const char* message;
};

class DvdStreamOpenErrorTest : public ::testing::TestWithParam<BadOpen> {};

TEST_P(DvdStreamOpenErrorTest, RaisesItsMessage)
{
    const BadOpen& c = GetParam();
    // An empty path stands for the fixture's disc folder.
    std::string path = c.path.empty() ? SharedDisc().folder : c.path;
    try {
        TDvdStream s(path, c.title, 1, c.chapter, c.through);
        ADD_FAILURE() << "opened, size " << s.Size();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

// The cases cover a missing disc, titles 0 and 4 outside the three titles, chapter ranges past a
// title's chapters (title 1 has 3, title 3 has 1), chapter 0, and a reversed range 3..2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DvdStreamOpenErrorTest,
    ::testing::Values(BadOpen{"/nonexistent/dvd", 1, 1, 1, "Can not open DVD"},
                      BadOpen{"", 4, 1, 1, "Can not open title"}, BadOpen{"", 0, 1, 1, "Can not open title"},
                      BadOpen{"", 1, 2, 4, "Can not start chapter"}, BadOpen{"", 3, 1, 2, "Can not start chapter"},
                      BadOpen{"", 1, 0, 1, "Can not start chapter"}, BadOpen{"", 1, 3, 2, "Can not start chapter"}),
    [](const auto& info) {
        const BadOpen& c = info.param;
        return (c.path.empty() ? "Title" : "NoDisc") + std::to_string(c.title) + "Chapters" +
               std::to_string(c.chapter) + "To" + std::to_string(c.through);
    });

TEST(DvdStreamTest, RangesStartAndEndOnTheirChapterBoundaries)
{
    const auto vob = TitleVob(1);
    TDvdStream whole(SharedDisc().folder, 1, 1, 1, 3);
    TDvdStream first(SharedDisc().folder, 1, 1, 1, 1);
    TDvdStream middle(SharedDisc().folder, 1, 1, 2, 2);
    TDvdStream last(SharedDisc().folder, 1, 1, 3, 3);

    EXPECT_EQ(whole.ChapterPos(), 0);
    // Title 1 is the VOB's only content, so the range from chapter 1 to the title's end covers the
    // whole file.
    EXPECT_EQ(whole.Size(), int64_t(vob.size())) << "a range to the title's end runs to the title length";
    EXPECT_EQ(first.ThroughPos(), middle.ChapterPos());
    EXPECT_EQ(middle.ThroughPos(), last.ChapterPos()) << "a middle chapter ends where the next begins";
    EXPECT_EQ(last.ThroughPos(), whole.ThroughPos());
    // The three one-chapter ranges adjoin with no gap or overlap, so their sizes add up to the
    // whole.
    EXPECT_EQ(first.Size() + middle.Size() + last.Size(), whole.Size());
    EXPECT_GT(middle.ChapterPos(), 0);
    EXPECT_GT(last.ChapterPos(), middle.ChapterPos());
    // Size is the range's block count times the block size.
    EXPECT_EQ(middle.Size(), int64_t(middle.ThroughPos() - middle.ChapterPos()) * kBlock);
}

// Reading a range from its start gives the title's blocks of that range, then what is buffered,
// then nothing.
struct RangeCase {
    // Chunk sizes such as 777 and 5000 are not multiples of the block size, so reads straddle
    // block edges.
    int chapter, through, chunk;
    bool iso = false;
};

class DvdStreamRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DvdStreamRangeTest, ReadsTheRangesBlocksFromTheStart)
{
    const RangeCase c = GetParam();
    const auto vob = TitleVob(1);
    TDvdStream s(c.iso ? SharedDisc().iso : SharedDisc().folder, 1, 1, c.chapter, c.through);
    // Size() is called before Seek, because before the size is known every seek lands at the
    // start.
    const int64_t size = s.Size();
    ASSERT_EQ(s.Seek(0), 0);
    std::vector<uint8_t> got = ReadToEnd(s, c.chunk);
    // The range ends at the first chapter outside it; the block that showed the change is delivered too.
    EXPECT_GE(int64_t(got.size()), size);
    EXPECT_LE(int64_t(got.size()), size + kBlock);
    EXPECT_TRUE(SameBytes(got, vob, int64_t(s.ChapterPos()) * kBlock));
    uint8_t one;
    // After the end, a read gives 0 bytes and Position equals the number of bytes delivered.
    EXPECT_EQ(s.Read(&one, 1), 0);
    EXPECT_EQ(s.Position(), int64_t(got.size()));
}

// The last case reads chapters 2 to 3 from the ISO image instead of the folder.
INSTANTIATE_TEST_SUITE_P(Cases, DvdStreamRangeTest,
                         ::testing::Values(RangeCase{1, 3, 5000}, RangeCase{2, 2, 4096}, RangeCase{1, 2, 777},
                                           RangeCase{3, 3, 65536}, RangeCase{2, 3, 32768, true}),
                         [](const auto& info) {
                             const RangeCase& c = info.param;
                             return "Chapters" + std::to_string(c.chapter) + "To" + std::to_string(c.through) + "By" +
                                    std::to_string(c.chunk) + (c.iso ? "Iso" : "");
                         });

TEST(DvdStreamTest, FirstReadAfterOpeningStartsAtTheSecondBlock)
{
    const auto vob = TitleVob(1);
    TDvdStream s(SharedDisc().folder, 1, 1, 2, 3);
    std::vector<uint8_t> got(3 * kBlock);
    ASSERT_EQ(s.Read(got.data(), int(got.size())), int(got.size()));
    // Without a prior Seek, reading starts one block after ChapterPos, unlike a read after
    // Seek(0).
    EXPECT_TRUE(SameBytes(got, vob, int64_t(s.ChapterPos() + 1) * kBlock));
}

TEST(DvdStreamTest, SeeksFromTheBeginningLandOnTheRequestedByte)
{
    const auto vob = TitleVob(1);
    TDvdStream s(SharedDisc().folder, 1, 1, 2, 3);
    // This Size() call also makes seeks land where asked, which is the point of the test.
    const int64_t size = s.Size();
    const int64_t base = int64_t(s.ChapterPos()) * kBlock;
    // The offsets cover mid-block, zero, a block edge, near the end (size - 3 blocks + 7 leaves
    // more than the 3000 bytes read), a read straddling the first block edge, and a far offset, in
    // unsorted order.
    for (int64_t offset : {int64_t(5000), int64_t(0), int64_t(2 * kBlock), size - 3 * kBlock + 7, int64_t(kBlock - 1),
                           int64_t(100 * kBlock + 904)}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        ASSERT_EQ(s.Seek(offset), offset);
        // Seeking() is already false by the time Seek returns.
        EXPECT_FALSE(s.Seeking());
        std::vector<uint8_t> got(3000);
        ASSERT_EQ(s.Read(got.data(), 3000), 3000);
        EXPECT_TRUE(SameBytes(got, vob, base + offset));
    }
    // A seek past the end is clamped to Size, after which reads give 0.
    EXPECT_EQ(s.Seek(size + 12345), size) << "a seek past the end lands at the end";
    uint8_t byte;
    EXPECT_EQ(s.Read(&byte, 1), 0);
    TDvdStream middle(SharedDisc().folder, 1, 1, 2, 2);
    EXPECT_EQ(middle.Seek(middle.Size()), middle.Size());
    EXPECT_EQ(middle.Read(&byte, 1), 0);
    // Only seeks from the beginning are supported; SEEK_CUR and SEEK_END return -1.
    EXPECT_EQ(s.Seek(10, SEEK_CUR), -1);
    EXPECT_EQ(s.Seek(0, SEEK_END), -1);
}

TEST(DvdStreamTest, BeforeTheSizeIsKnownEverySeekLandsAtTheStart)
{
    const auto vob = TitleVob(1);
    TDvdStream s(SharedDisc().folder, 1, 1, 2, 2);
    // No Size() call precedes the seek, so it returns 0 and the read starts at ChapterPos itself.
    EXPECT_EQ(s.Seek(5000), 0);
    std::vector<uint8_t> got(3000);
    ASSERT_EQ(s.Read(got.data(), 3000), 3000);
    EXPECT_TRUE(SameBytes(got, vob, int64_t(s.ChapterPos()) * kBlock));
}

// Demuxing a registered stream through "stream:N" gives the chapters' duration and the title's streams.
struct DemuxCase {
    // audioStreams is the count of audio streams the title was authored with: 1 for title 1 and 2
    // for title 2.
    int title, chapter, through, audioStreams;
};

class DvdStreamDemuxTest : public ::testing::TestWithParam<DemuxCase> {};

TEST_P(DvdStreamDemuxTest, DemuxesTheChapterRangeThroughTheStreamUrl)
{
    const DemuxCase c = GetParam();
    TDvdStream stream(SharedDisc().folder, c.title, 1, c.chapter, c.through);
    const double expected = dvdfixture::RangeSeconds(stream.Title(), c.chapter, c.through);

    TAVStreamRegistration reg(&stream);
    AVFormatContext* ctx = nullptr;
    // The registration's URL gets ".vob" appended before it is opened.
    ASSERT_EQ(AVOpenInput(&ctx, (reg.Url() + ".vob").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    int audio = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++audio;
    EXPECT_EQ(audio, c.audioStreams);
    EXPECT_EQ(ctx->streams[video]->codecpar->codec_id, AV_CODEC_ID_MPEG2VIDEO);

    // Seeking back to byte 0 makes the count start from the range's start after stream probing has
    // read ahead.
    ASSERT_GE(av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE), 0);
    int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
    int frames = 0;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == video && pkt->pts != AV_NOPTS_VALUE) {
            lo = std::min(lo, pkt->pts);
            hi = std::max(hi, pkt->pts);
            ++frames;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    AVRational tb = ctx->streams[video]->time_base;
    AVCloseInput(&ctx);
    ASSERT_GT(frames, 0);
    // The pts span plus one frame at 25 fps gives the length: a span of 1.96 s yields 2.0 s.
    double seconds = double(hi - lo) * av_q2d(tb) + 1.0 / 25;
    EXPECT_NEAR(seconds, expected, 0.5) << frames << " frames";
}

// The cases include middle-chapter and end-of-title ranges for both titles.
INSTANTIATE_TEST_SUITE_P(Cases, DvdStreamDemuxTest,
                         ::testing::Values(DemuxCase{1, 1, 3, 1}, DemuxCase{1, 2, 2, 1}, DemuxCase{1, 2, 3, 1},
                                           DemuxCase{2, 1, 2, 2}, DemuxCase{2, 2, 2, 2}),
                         [](const auto& info) {
                             const DemuxCase& c = info.param;
                             return "Title" + std::to_string(c.title) + "Chapters" + std::to_string(c.chapter) + "To" +
                                    std::to_string(c.through);
                         });

}  // namespace

namespace {

namespace fs = std::filesystem;

// A copy of the disc folder in the scratch folder.
std::string CopyOfTheDisc(const std::string& name)
{
    // Each name gets its own copy; overwrite_existing lets a name be reused within the process.
    const std::string copy = dvdfixture::ScratchFile(name);
    fs::copy(SharedDisc().folder, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return copy;
}

// A copy of the disc folder whose first title's video file is cut after `blocks` blocks, while the
// navigation data still claims the full length.
std::string CutTitleOne(int blocks)
{
    const std::string copy = CopyOfTheDisc("cut-" + std::to_string(blocks));
    // Only the VOB is cut to blocks * kBlock bytes; the IFO files still describe the full title.
    fs::resize_file(fs::path(copy) / "VIDEO_TS" / "VTS_01_1.VOB", uintmax_t(blocks) * kBlock);
    return copy;
}

TEST(DvdStreamTest, BlocksThatCannotBeReadEndTheRangeInsteadOfRetryingForever)
{
    const auto vob = TitleVob(1);
    // With the cut at 100 blocks, Size still reports the full VOB from navigation data, but
    // reading must stop at exactly 100 blocks of matching bytes.
    const int cut = 100;
    TDvdStream s(CutTitleOne(cut), 1, 1, 1, 3);
    ASSERT_EQ(s.Size(), int64_t(vob.size()));
    ASSERT_EQ(s.Seek(0), 0);
    std::vector<uint8_t> got = ReadToEnd(s, 5000);
    EXPECT_EQ(got.size(), size_t(cut) * kBlock);
    EXPECT_TRUE(SameBytes(got, vob, 0));
    uint8_t byte;
    EXPECT_EQ(s.Read(&byte, 1), 0);
}

// A copy of the disc folder whose first title's video is split into two files after `blocks` blocks,
// as discs keep titles longer than 1 GB.
std::string SplitTitleOne(int blocks)
{
    const std::string copy = CopyOfTheDisc("split-" + std::to_string(blocks));
    const fs::path first = fs::path(copy) / "VIDEO_TS" / "VTS_01_1.VOB";
    const auto vob = TitleVob(1);
    // The tail from block `blocks` onward is written to VTS_01_2.VOB, taken from the fixture's
    // file rather than the copy. The first file is then cut to the head, so both files together
    // hold the original bytes.
    std::ofstream(fs::path(copy) / "VIDEO_TS" / "VTS_01_2.VOB", std::ios::binary)
        .write(reinterpret_cast<const char*>(vob.data()) + int64_t(blocks) * kBlock,
               std::streamsize(vob.size() - size_t(blocks) * kBlock));
    fs::resize_file(first, uintmax_t(blocks) * kBlock);
    return copy;
}

TEST(DvdStreamTest, ReadsEveryBlockInOrderAcrossTheTitlesVideoFiles)
{
    const auto vob = TitleVob(1);
    const std::string disc = SplitTitleOne(101);
    // Both a block-aligned and an unaligned chunk size must give back the original file byte for
    // byte.
    for (int chunk : {32768, 5000}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        TDvdStream s(disc, 1, 1, 1, 3);
        ASSERT_EQ(s.Size(), int64_t(vob.size()));
        ASSERT_EQ(s.Seek(0), 0);
        EXPECT_EQ(ReadToEnd(s, chunk), vob);
    }
    TDvdStream s(disc, 1, 1, 1, 3);
    // Size() is needed before Seek, or the seek would land at the start.
    s.Size();
    // With 101 blocks in the first file, offset 100 * kBlock + 1000 lies in its last block, so the
    // three-block read crosses into the second file.
    ASSERT_EQ(s.Seek(100 * kBlock + 1000), 100 * kBlock + 1000) << "a seek just before the second file";
    std::vector<uint8_t> got(3 * kBlock);
    ASSERT_EQ(s.Read(got.data(), int(got.size())), int(got.size()));
    EXPECT_TRUE(SameBytes(got, vob, 100 * kBlock + 1000));
}

TEST(DvdStreamTest, ARangeStartingInTheMissingPartOpensEmptyOrFails)
{
    try {
        // Either outcome passes: the constructor throws "Can not start chapter", or the range
        // opens and reads nothing.
        TDvdStream s(CutTitleOne(100), 1, 1, 3, 3);
        s.Size();
        ASSERT_GE(s.Seek(0), 0);
        EXPECT_EQ(ReadToEnd(s, 5000).size(), 0u);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not start chapter");
    }
}

TEST(DvdStreamTest, TruncatedIsoImageOpensWithoutHangingOrFails)
{
    const std::string iso = dvdfixture::ScratchFile("truncated.iso");
    fs::copy_file(SharedDisc().iso, iso, fs::copy_options::overwrite_existing);
    // Halving the image leaves part of the titles' data outside the file.
    fs::resize_file(iso, fs::file_size(iso) / 2);
    for (int title = 1; title <= 3; ++title) {
        SCOPED_TRACE("title " + std::to_string(title));
        try {
            TDvdStream s(iso, title, 1, 1, 1);
            s.Size();
            ASSERT_GE(s.Seek(0), 0);
            // Reading less than the truncated image's size rules out a reader that keeps returning
            // the same bytes.
            EXPECT_LT(ReadToEnd(s, 5000).size(), fs::file_size(iso));
        } catch (const std::runtime_error& e) {
            const std::string m = e.what();
            // Any of the three open messages is accepted for a title whose data is cut.
            EXPECT_TRUE(m == "Can not open DVD" || m == "Can not open title" || m == "Can not start chapter") << m;
        }
    }
}

}  // namespace
