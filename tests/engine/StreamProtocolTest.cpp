/*
 * Checks how AVOpenInput opens in-memory TAVStream objects through "stream:" URLs and reads other
 * URLs through a "buffer:" prefix. MemoryStream serves the bytes of a generated one-second clip
 * with two streams and counts its seeks. A registration, or RegisterAVStream with an id, makes the
 * URL; opening must rewind the stream and take its size from Size. Stale, empty, non-numeric,
 * negative or oversized ids must fail and leave the context null, as must a buffer: URL whose file
 * is missing.
 */
#include "engine/StreamProtocol.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A byte stream held in memory that counts how it is used.
class MemoryStream : public TAVStream {
public:
    explicit MemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    int Read(uint8_t* buffer, int size) override {
        // Takes the smaller of the request and the bytes left, computed in 64 bits; at or past the
        // end it returns 0 to mark the end of the data.
        int n = int(std::min<int64_t>(size, int64_t(data_.size()) - pos_));
        if (n <= 0) return 0;
        std::copy_n(data_.data() + pos_, n, buffer);
        pos_ += n;
        return n;
    }
    int64_t Seek(int64_t offset) override {
        // Offsets outside 0..size return -1 and leave the position alone; an offset equal to the
        // size is allowed.
        if (offset < 0 || offset > int64_t(data_.size())) return -1;
        // Only seeks that succeed are counted.
        ++seeks;
        return pos_ = offset;
    }
    int64_t Position() override { return pos_; }
    int64_t Size() override { return int64_t(data_.size()); }
    // Public, so a test can move the position and then check that opening rewinds it.
    int64_t pos_ = 0;
    int seeks = 0;

private:
    std::vector<uint8_t> data_;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class StreamProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        clip = dir.file("clip.mp4");
        // An ASSERT in SetUp ends the test before its body runs when the clip cannot be made.
        ASSERT_TRUE(testsupport::MakeClip(clip, {.seconds = 1}));
    }
    testsupport::TempDir dir;
    std::string clip;
};

TEST_F(StreamProtocolTest, StreamUrlWithAndWithoutExtensionOpensTheObjectFromItsStart) {
    MemoryStream stream(ReadAll(clip));
    TAVStreamRegistration reg(&stream);
    // The ".vob" suffix must not change which object is opened.
    for (const std::string& url : {reg.Url(), reg.Url() + ".vob"}) {
        stream.pos_ = 1234;  // opening rewinds
        AVFormatContext* ctx = nullptr;
        ASSERT_EQ(AVOpenInput(&ctx, url.c_str(), nullptr, nullptr), 0) << url;
        ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
        EXPECT_EQ(ctx->nb_streams, 2u) << url;
        // The size comes from the registered stream's Size.
        EXPECT_EQ(avio_size(ctx->pb), stream.Size());
        AVCloseInput(&ctx);
        // AVCloseInput also clears the caller's pointer.
        EXPECT_EQ(ctx, nullptr);
    }
}

TEST_F(StreamProtocolTest, UnknownOrMalformedNumbersFailLikeAMissingFile) {
    MemoryStream stream(ReadAll(clip));
    // Registered and then removed, so the id is known to be stale.
    int id = RegisterAVStream(&stream);
    UnregisterAVStream(id);
    for (const std::string& url : {AVStreamUrl(id), std::string("stream:"), std::string("stream:abc"),
                                  std::string("stream:-1"), std::string("stream:99999999999999")}) {
        AVFormatContext* ctx = nullptr;
        EXPECT_LT(AVOpenInput(&ctx, url.c_str(), nullptr, nullptr), 0) << url;
        // A failed open must not leave a half-made context behind.
        EXPECT_EQ(ctx, nullptr);
    }
}

TEST_F(StreamProtocolTest, BufferUrlReadsTheWrappedFile) {
    AVFormatContext* ctx = avformat_alloc_context();  // pre-allocated contexts are accepted too
    std::string url = "buffer:file:" + clip;
    ASSERT_EQ(AVOpenInput(&ctx, url.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    EXPECT_EQ(ctx->nb_streams, 2u);
    AVPacket* pkt = av_packet_alloc();
    int packets = 0;
    // Reads to the end; a one-second clip with two streams yields more than 25 packets.
    while (av_read_frame(ctx, pkt) >= 0) {
        ++packets;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    EXPECT_GT(packets, 25);
    AVCloseInput(&ctx);

    AVFormatContext* missing = nullptr;
    std::string bad = "buffer:" + dir.file("nothing-here.mp4");
    // A buffer: URL fails like the file it wraps when that file is missing.
    EXPECT_LT(AVOpenInput(&missing, bad.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(missing, nullptr);
}

}  // namespace
