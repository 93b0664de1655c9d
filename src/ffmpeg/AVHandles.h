// SPDX-License-Identifier: GPL-3.0-or-later
// Owning handles for the FFmpeg objects of a conversion. Each handle names the call that frees
// its object, so a record's teardown is read off its member list (members are destroyed in the
// reverse order of their declaration).
#pragma once

#include "ffmpeg/StreamProtocol.h"

#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace avconv {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* pkt) const { av_packet_free(&pkt); }
};
struct DecoderFree {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
// An encoder owns the pass-2 statistics it was given.
struct EncoderFree {
    void operator()(AVCodecContext* ctx) const
    {
        av_freep(&ctx->stats_in);
        avcodec_free_context(&ctx);
    }
};
struct BitstreamFilterFree {
    void operator()(AVBSFContext* bsf) const { av_bsf_free(&bsf); }
};
struct ScalerFree {
    void operator()(SwsContext* sws) const { sws_freeContext(sws); }
};
struct FilterGraphFree {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FilterInOutFree {
    void operator()(AVFilterInOut* inout) const { avfilter_inout_free(&inout); }
};
// An opened input, closed with its custom I/O.
struct InputFormatFree {
    void operator()(AVFormatContext* ctx) const { AVCloseInput(&ctx); }
};
// A format context that was allocated but never opened.
struct FormatContextFree {
    void operator()(AVFormatContext* ctx) const { avformat_free_context(ctx); }
};
// An output: its file is closed first, then the context is freed.
struct OutputFormatFree {
    void operator()(AVFormatContext* ctx) const
    {
        if (!(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct CodecParametersFree {
    void operator()(AVCodecParameters* par) const { avcodec_parameters_free(&par); }
};
struct MemoryFree {
    void operator()(void* p) const { av_free(p); }
};
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using DecoderPtr = std::unique_ptr<AVCodecContext, DecoderFree>;
using EncoderPtr = std::unique_ptr<AVCodecContext, EncoderFree>;
using BitstreamFilterPtr = std::unique_ptr<AVBSFContext, BitstreamFilterFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatFree>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFree>;
using BytesPtr = std::unique_ptr<uint8_t, MemoryFree>;
using FilePtr = std::unique_ptr<FILE, FileClose>;

// An owned option dictionary; FFmpeg calls that fill or consume one take Out().
class Dictionary {
public:
    Dictionary() = default;
    ~Dictionary() { av_dict_free(&FDict); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    AVDictionary* Get() const { return FDict; }
    AVDictionary** Out() { return &FDict; }
    void Reset() { av_dict_free(&FDict); }
    // Takes over a dictionary made elsewhere (freeing the one held).
    void Adopt(AVDictionary* dict)
    {
        av_dict_free(&FDict);
        FDict = dict;
    }

private:
    AVDictionary* FDict = nullptr;
};

}  // namespace avconv
