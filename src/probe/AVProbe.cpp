// SPDX-License-Identifier: GPL-3.0-or-later
#include "probe/AVProbe.h"

#include "ffmpeg/AVLib.h"
#include "ffmpeg/CodecOptions.h"
#include "ffmpeg/StreamProtocol.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Formats up to two integers into 256 characters; snprintf cuts longer text.
std::string Printf(const char* format, int a, int b = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Empty text and text of spaces or control characters count as blank, which leaves the input
// format to detection.
bool IsBlank(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; });
}

// The system's or FFmpeg's text for a negative error number.
std::string ErrorText(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_make_error_string(text, sizeof text, err);
    return text;
}

// Container duration in microseconds; 0 when the container gives none.
int64_t ContainerDuration(const AVFormatContext* ctx)
{
    return ctx->duration == AV_NOPTS_VALUE ? 0 : ctx->duration;
}

}  // namespace

// The caller keeps x and y in range. Bytes 10, 20, 30, 255 give 0xFF1E140A.
uint32_t TAVProbeBitmap::Pixel(int x, int y) const
{
    const uint8_t* p = Row(y) + x * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Negative sizes become 0; every alpha byte is set to 0xFF so the picture starts opaque black.
void TAVProbeBitmap::SetSize(int w, int h)
{
    width_ = std::max(w, 0);
    height_ = std::max(h, 0);
    pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
    for (size_t i = 3; i < pixels_.size(); i += 4)
        pixels_[i] = 0xFF;
}

void TAVProbeBitmap::Clear()
{
    width_ = height_ = 0;
    pixels_.clear();
}

// 1920x1080 into 160x120 gives {160, 1080 * 160 / 1920 = 90}; 1080x1920 into the same box gives
// {1080 * 120 / 1920 = 67, 120}; a square source takes the height branch.
TAVFittedSize FitToBox(int w, int h, int boxW, int boxH)
{
    if (h < w)
        return {boxW, static_cast<int>(int64_t(h) * boxW / w)};
    return {static_cast<int>(int64_t(w) * boxH / h), boxH};
}

TAVProbe::TAVProbe()
{
    // The FFmpeg libraries are loaded before any probe call uses them.
    LoadAVLibraries();
}

TAVProbe::~TAVProbe()
{
    FEof = false;
    if (fmt_ctx)
        CloseInput();
    FActive = false;
}

// Setting the current value again does nothing, so reopening takes false and then true.
void TAVProbe::SetActive(bool value)
{
    if (value == FActive)
        return;
    FEof = false;
    if (value) {
        FActive = OpenInput();
    } else {
        if (fmt_ctx)
            CloseInput();
        FActive = false;
    }
}

bool TAVProbe::OpenInput()
{
    const AVInputFormat* format = nullptr;
    // With no format named, or one the library does not know, the container is detected from the
    // input.
    if (!IsBlank(FInputFormat))
        format = av_find_input_format(FInputFormat.c_str());

    FOpenError.clear();
    if (int err = AVOpenInput(&fmt_ctx, FFileName.c_str(), format, nullptr); err < 0) {
        fmt_ctx = nullptr;
        FOpenError = ErrorText(err);
        return false;
    }
    FFormat = fmt_ctx->iformat->name;

    int found;
    // Resources are released before an exception leaves, and Active stays false.
    try {
        // No decoder options are set here; the per-stream sets are built for the stream-info search.
        TAVDict none;
        TAVStreamOptions streamOptions = StreamInfoOptions(fmt_ctx, none.get());
        found = avformat_find_stream_info(fmt_ctx, streamOptions.data());
    } catch (...) {
        CloseInput();
        throw;
    }
    if (found < 0) {
        CloseInput();
        FOpenError = "cannot read the streams: " + ErrorText(found);
        return false;
    }

    FHasVideo = false;
    FHasAudio = false;
    // The audio search passes the video stream as related (or -1 without video), so audio
    // belonging to the chosen video is preferred.
    FVideoStream = av_find_best_stream(fmt_ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    FStreamCount = static_cast<int>(fmt_ctx->nb_streams);
    try {
        if (FVideoStream >= 0) {
            FHasVideo = true;
            ReadStreamParams(fmt_ctx->streams[FVideoStream]);
        }
        int audio = av_find_best_stream(fmt_ctx, AVMEDIA_TYPE_AUDIO, -1, FVideoStream, nullptr, 0);
        if (audio >= 0) {
            FHasAudio = true;
            ReadStreamParams(fmt_ctx->streams[audio]);
        }
    } catch (...) {
        CloseInput();
        throw;
    }

    // Without a container start time FStartTime is left as it is.
    if (fmt_ctx->start_time != AV_NOPTS_VALUE)
        FStartTime = fmt_ctx->start_time;
    // EndTime is in microseconds: a start of 1,400,000 and a duration of 60,000,000 give
    // 61,400,000.
    FDuration = ContainerDuration(fmt_ctx) / 1000000.0;
    FEndTime = FStartTime + ContainerDuration(fmt_ctx);

    if (FVideoStream >= 0 && FDecodesPictures)
        SetUpThumbnail();
    return true;
}

// Opens a temporary decoder only to read the decoded parameters and frees it again; a missing or
// unopenable decoder throws.
void TAVProbe::ReadStreamParams(AVStream* stream)
{
    const AVCodecParameters* par = stream->codecpar;
    assert(par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO);
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        throw EAVProbeError(Printf("Unsupported codec(id=%d) for input stream %d", par->codec_id, stream->index));

    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        throw EAVProbeError(Printf("Error while opening codec for input stream %d", stream->index));
    }

    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        FVideoEncoderName = codec->name;
        FVideoWidth = ctx->width;
        FVideoHeight = ctx->height;
        // The 64-bit bit rate is cut to its low 32 bits.
        FVideoBitrate = static_cast<int32_t>(static_cast<uint32_t>(ctx->bit_rate));
        FVideoFrameRate = av_q2d(stream->r_frame_rate);
    } else {
        FAudioEncoderName = codec->name;
        FSampleRate = ctx->sample_rate;
        FChannels = ctx->ch_layout.nb_channels;
        FBytePerSample = av_get_bytes_per_sample(ctx->sample_fmt);
        // Codecs with a fixed sample size get an exact rate: 44100 Hz, 2 channels, 16 bits give
        // 1,411,200; others take the decoder's figure.
        int bits = av_get_bits_per_sample(par->codec_id);
        if (bits != 0)
            FAudioBitrate = FSampleRate * FChannels * bits;
        else
            FAudioBitrate = static_cast<int32_t>(static_cast<uint32_t>(ctx->bit_rate));
    }
    avcodec_free_context(&ctx);
}

// Keeps a decoder open for thumbnails. Any early return leaves buf_to_free empty, which
// SeekToTimeStamp and NextFrame test, so pictures are then never decoded.
void TAVProbe::SetUpThumbnail()
{
    const AVCodecParameters* par = fmt_ctx->streams[FVideoStream]->codecpar;
    FCodec = avcodec_find_decoder(par->codec_id);
    if (!FCodec)
        return;
    FCodecCtx = avcodec_alloc_context3(FCodec);
    if (!FCodecCtx)
        return;
    if (avcodec_parameters_to_context(FCodecCtx, par) < 0 || avcodec_open2(FCodecCtx, FCodec, nullptr) < 0) {
        avcodec_free_context(&FCodecCtx);
        return;
    }
    FFrame = av_frame_alloc();
    FPacket = av_packet_alloc();
    if (!FFrame || !FPacket)
        return;

    int codedW = FCodecCtx->coded_width ? FCodecCtx->coded_width : FCodecCtx->width;
    int codedH = FCodecCtx->coded_height ? FCodecCtx->coded_height : FCodecCtx->height;
    if (codedW <= 0 || codedH <= 0)
        return;  // a damaged stream without a picture size: no thumbnails
    // A thumbnail side of 0 means the source size.
    FRealWidth = FThumbnailWidth ? FThumbnailWidth : codedW;
    FRealHeight = FThumbnailHeight ? FThumbnailHeight : codedH;
    TAVFittedSize fitted = FitToBox(codedW, codedH, FRealWidth, FRealHeight);
    if (fitted.Width <= 0 || fitted.Height <= 0)
        return;
    // The buffer holds the fitted picture, which may be larger than the box when the box is flatter
    // than the source.
    FFittedWidth = fitted.Width;
    FFittedHeight = fitted.Height;
    // One spare row: the scaler's fast paths write a little past the end of the last row.
    buf_to_free.assign(static_cast<size_t>(FFittedWidth) * (FFittedHeight + 1) * 4 + 64, 0);
    SeekToTimeStamp();
}

// Each step tests its own pointer, so this also undoes a partial SetUpThumbnail or a failed stream
// search.
void TAVProbe::CloseInput()
{
    if (FSwsCtx) {
        sws_freeContext(FSwsCtx);
        FSwsCtx = nullptr;
    }
    if (FFrame)
        av_frame_free(&FFrame);
    if (FPacket)
        av_packet_free(&FPacket);
    if (FCodecCtx)
        avcodec_free_context(&FCodecCtx);
    FCodec = nullptr;
    buf_to_free.clear();
    buf_to_free.shrink_to_fit();
    FFittedWidth = FFittedHeight = 0;
    FDraining = false;
    if (fmt_ctx)
        AVCloseInput(&fmt_ctx);
    fmt_ctx = nullptr;
}

void TAVProbe::SetTimeStamp(int64_t value)
{
    if (!FActive || FVideoStream < 0)
        return;
    if (value < 0 || value > FEndTime)
        return;
    FTimeStamp = value;
    SeekToTimeStamp();
}

// The target is in stream time. A target of 0 decodes from the current read position without
// seeking. Seeking uses stream -1, so the times are microseconds; after a failed seek Bitmap keeps
// its old picture.
void TAVProbe::SeekToTimeStamp()
{
    if (!FCodecCtx || buf_to_free.empty())
        return;
    int64_t target = FStartTime + FTimeStamp;
    if (target != 0) {
        int64_t maxTs = std::min(target, ContainerDuration(fmt_ctx));
        if (avformat_seek_file(fmt_ctx, -1, INT64_MIN, target, maxTs, 0) < 0)
            return;
        // The flush drops pictures from before the seek, and the draining state is reset because
        // the decoder accepts packets again.
        avcodec_flush_buffers(FCodecCtx);
        FDraining = false;
    }
    NextFrame();
}

bool TAVProbe::ReceivePicture()
{
    // False both when the decoder needs more input and when it has nothing left.
    return avcodec_receive_frame(FCodecCtx, FFrame) == 0;
}

void TAVProbe::NextFrame()
{
    // Runs during activation too, so the open input is tested rather than Active.
    if (!fmt_ctx || FVideoStream < 0 || !FCodecCtx || !FFrame || !FPacket || buf_to_free.empty())
        return;
    for (;;) {
        // A packet may carry more than one picture, and the decoder may hold pictures back.
        if (ReceivePicture())
            break;
        if (FDraining) {
            // Once drained, TimeStamp reports the duration and Bitmap keeps the last picture.
            FTimeStamp = ContainerDuration(fmt_ctx);
            FEof = true;
            return;
        }
        int ret = av_read_frame(fmt_ctx, FPacket);
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret == AVERROR_EOF) {
            // Hand the pictures the decoder still holds out before reporting the end.
            FDraining = true;
            avcodec_send_packet(FCodecCtx, nullptr);
            continue;
        }
        // Any other read error ends without a new picture.
        if (ret < 0)
            return;
        // Packets of other streams are dropped; every packet is released after it is sent.
        if (FPacket->stream_index == FVideoStream)
            avcodec_send_packet(FCodecCtx, FPacket);
        av_packet_unref(FPacket);
    }

    CopyFrameToBitmap();

    // The picture's time becomes microseconds: pts 90000 in a 1/90000 time base gives 1,000,000.
    int64_t pts = FFrame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = FFrame->pts;
    if (pts != AV_NOPTS_VALUE)
        FTimeStamp = static_cast<int64_t>(pts * av_q2d(fmt_ctx->streams[FVideoStream]->time_base) * 1000000.0);
    av_frame_unref(FFrame);
}

void TAVProbe::CopyFrameToBitmap()
{
    if (FFrame->width <= 0 || FFrame->height <= 0)
        return;
    // The cached context is reused while the source size, format and target stay the same; the
    // picture is scaled to the fitted size as BGRA.
    FSwsCtx =
        sws_getCachedContext(FSwsCtx, FFrame->width, FFrame->height, static_cast<AVPixelFormat>(FFrame->format),
                             FFittedWidth, FFittedHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!FSwsCtx)
        return;
    uint8_t* dst[4] = {buf_to_free.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {FFittedWidth * 4, 0, 0, 0};
    // A failed scale leaves Bitmap unchanged.
    if (sws_scale(FSwsCtx, FFrame->data, FFrame->linesize, 0, FFrame->height, dst, dstStride) <= 0)
        return;
    FBitmap.SetSize(FFittedWidth, FFittedHeight);
    for (int y = 0; y < FFittedHeight; ++y)
        std::memcpy(FBitmap.MutableRow(y), buf_to_free.data() + static_cast<size_t>(y) * FFittedWidth * 4,
                    static_cast<size_t>(FFittedWidth) * 4);
}

int TAVProbe::ChapterCount() const
{
    return fmt_ctx ? static_cast<int>(fmt_ctx->nb_chapters) : 0;
}

void TAVProbe::CheckChapterIndex(int index) const
{
    if (index < 0 || index >= ChapterCount())
        throw EAVProbeError("Index out of range");
}

namespace {
int64_t ChapterTime(int64_t value, AVRational tb)
{
    // long double keeps large times exact before rounding: start 45000 at 1/90000 gives 500,000.
    long double us = static_cast<long double>(value) * tb.num * 1000000.0L / tb.den;
    return static_cast<int64_t>(std::nearbyint(us));
}
}  // namespace

int64_t TAVProbe::GetChapterStart(int index) const
{
    CheckChapterIndex(index);
    const AVChapter* c = fmt_ctx->chapters[index];
    return ChapterTime(c->start, c->time_base);
}

int64_t TAVProbe::GetChapterEnd(int index) const
{
    CheckChapterIndex(index);
    const AVChapter* c = fmt_ctx->chapters[index];
    return ChapterTime(c->end, c->time_base);
}

std::string TAVProbe::GetChapterTitle(int index) const
{
    CheckChapterIndex(index);
    // The title is made from the index alone, not read from the container.
    return "track " + std::to_string(index + 1);
}
