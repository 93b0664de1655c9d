// SPDX-License-Identifier: GPL-3.0-or-later
// The preview source's decoding half: decoders, the video thread with its filter graph and the picture
// queue, the subtitle thread with the subpicture queue, and sound decoded on demand for the audio pin.
#include "ffmpeg/CodecOptions.h"
#include "base/StringFormat.h"
#include "preview/PushSource.h"
#include "preview/PushSourcePins.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/bprint.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Throws the preview source's error type with the text unchanged, so callers and catch blocks see
// exactly this message.
void Fail(const char* text)
{
    throw EPushSourceError(text);
}

// Marker packets (flush and end of file) are told apart from real packets only by sharing the
// marker's data pointer. A packet with null data never matches, and neither does any packet when
// the marker itself is null.
bool IsMarker(const AVPacket* pkt, const AVPacket* marker)
{
    return marker && pkt->data && pkt->data == marker->data;
}

// Studio-range CCIR 601 RGB to YUV with 10 fractional bits.
uint32_t RgbaToYuva(uint32_t argb)
{
    const int a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    // Worked example: white (255, 255, 255) gives Y = (879 * 255 + 16384 + 512) >> 10 = 235, and U
    // = V = (0 + 131072 + 512) >> 10 = 128. Alpha passes through unchanged and each result is
    // clamped to 0..255.
    const int y = (263 * r + 516 * g + 100 * b + (16 << 10) + 512) >> 10;
    const int u = (-152 * r - 298 * g + 450 * b + (128 << 10) + 512) >> 10;
    const int v = (450 * r - 377 * g - 73 * b + (128 << 10) + 512) >> 10;
    auto c = [](int x) { return uint32_t(std::clamp(x, 0, 255)); };
    return uint32_t(a) << 24 | c(y) << 16 | c(u) << 8 | c(v);
}

// NV12's chroma row from planar U and V rows of n samples each (sixteen pairs at a time where the
// processor has SSE2, as every x86-64 one does).
void InterleaveChroma(const uint8_t* u, const uint8_t* v, uint8_t* uv, int n)
{
    // The SIMD loop handles whole blocks of sixteen samples. The scalar loop then finishes the
    // remainder, or the whole row when SSE2 is absent.
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= n; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
        // unpacklo takes the low eight bytes of U and V and yields u0 v0 u1 v1 … u7 v7. unpackhi
        // does the same for the upper eight, so 16 input pairs fill 32 output bytes.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * x), _mm_unpacklo_epi8(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * x + 16), _mm_unpackhi_epi8(a, b));
    }
#endif
    for (; x < n; ++x) {
        uv[2 * x] = u[x];
        uv[2 * x + 1] = v[x];
    }
}

}  // namespace

// Rounds to the nearest multiple of four, with a remainder of two rounding up, and never returns
// less than 4. For example 1081 gives 1080, 1082 gives 1084 and 1 gives 4. A result smaller than
// the frame makes QueuePicture clip the copy to the smaller size.
int TFFPushSource::OutputPictureSide(int side)
{
    return std::max((side + 2) & ~3, 4);
}

AVPixelFormat TFFPushSource::OutputPixelFormat() const
{
    // The pixel format follows the current show mode and is read each time, so a mode change
    // affects the next graph and the next queued picture.
    return PictureForm(FShowMode).PixelFormat;
}

// ---------------------------------------------------------------- opening and closing decoders

bool TFFPushSource::OpenStreamComponent(int streamIndex, AVCodecContext** result)
{
    // Returns false without throwing for a bad index, no decoder, a failed allocation, failed
    // parameters or a failed open. It throws only for an option the decoder did not consume. On
    // success the caller owns the context.
    if (streamIndex < 0 || streamIndex >= int(FIc->nb_streams))
        return false;
    AVStream* st = FIc->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    // The named audio decoder is a fallback only: it is tried just for audio streams whose codec
    // id has no decoder.
    if (!codec && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !FAudioCodec.empty())
        codec = avcodec_find_decoder_by_name(FAudioCodec.c_str());
    if (!codec)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return false;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    // Packet timestamps are in the stream's time base. DecodeAudioFrame relies on pkt_timebase to
    // rescale audio frame pts.
    ctx->pkt_timebase = st->time_base;
    ctx->codec_id = codec->id;
    ctx->workaround_bugs = 1;
    ctx->thread_count = FThreadCount;
    AVDictionary* opts = FilterCodecOptions(codec_opts, codec->id, false, codec);
    // A "threads" value from the user options wins. Without one, the decoder is asked for
    // automatic threading.
    if (!av_dict_get(opts, "threads", nullptr, 0))
        av_dict_set(&opts, "threads", "auto", 0);
    if (avcodec_open2(ctx, codec, &opts) < 0) {
        av_dict_free(&opts);
        avcodec_free_context(&ctx);
        return false;
    }
    // avcodec_open2 leaves in opts only the entries it did not use. The first leftover key becomes
    // the thrown message. The text is built before opts is freed because t->key points into it.
    if (const AVDictionaryEntry* t = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        std::string text = movelta::Fmt("Option %s not found!", t->key);
        av_dict_free(&opts);
        avcodec_free_context(&ctx);
        throw EPushSourceError(text);
    }
    av_dict_free(&opts);
    // Switches the stream back to being read. The close paths set AVDISCARD_ALL so the demuxer
    // drops its packets.
    st->discard = AVDISCARD_DEFAULT;
    *result = ctx;
    return true;
}

bool TFFPushSource::OpenVideoStream()
{
    // FVideoStreamIndex indexes FVideoIdxList, which holds container stream numbers; it must be in
    // range before this call.
    const int idx = FVideoIdxList[FVideoStreamIndex];
    if (!OpenStreamComponent(idx, &FVideoCodecCtx))
        return false;
    FVideoStream = FIc->streams[idx];
    // last_format of -2 matches no frame format, so the first decoded frame always builds a new
    // filter graph.
    last_w = last_h = 0;
    last_format = -2;
    FOutWidth = FOutHeight = 0;
    // Serial -1 matches no queue serial, so GetVideoFrame fetches a packet before it tries to
    // receive a frame.
    FVideoPktSerial = -1;
    if (!FVideoPkt)
        FVideoPkt = av_packet_alloc();
    FVideoPktPending = false;
    // The queue is started before the thread exists, so the thread's first Get does not see a
    // stopped queue.
    FVideoQ->Start();
    FVideoThread = std::thread(&TFFPushSource::VideoThreadProc, this);
    queue_attachments_req = true;
    return true;
}

bool TFFPushSource::OpenAudioStream()
{
    // Unlike video, no thread is started here: sound is pulled later by DecodeAudioFrame on the
    // audio pin's thread.
    const int idx = FAudioIdxList[FAudioStreamIndex];
    AVCodecContext* ctx = nullptr;
    if (!OpenStreamComponent(idx, &ctx))
        return false;
    // A decoder reporting no sample rate or no channels is refused. Its stream is set to be
    // discarded so the reader stops keeping its packets.
    if (ctx->sample_rate <= 0 || ctx->ch_layout.nb_channels <= 0) {
        avcodec_free_context(&ctx);
        FIc->streams[idx]->discard = AVDISCARD_ALL;
        return false;
    }
    FAudioCodecCtx = ctx;
    FAudioStream = FIc->streams[idx];
    // A speaker count of 0 means unset; the platform default is taken once and kept for later
    // streams.
    if (FSpeaker == 0)
        FSpeaker = playback::DefaultSpeakerCount();
    av_packet_unref(FAudioPkt);
    FAudioPktPending = false;
    FAudioPktSerial = -1;
    audio_frame_next_pts = AV_NOPTS_VALUE;
    FAudioBufSize = audio_buf_index = 0;

    audio_filter_src.freq = ctx->sample_rate;
    audio_filter_src.channels = ctx->ch_layout.nb_channels;
    av_channel_layout_uninit(&audio_filter_src.ch_layout);
    // An unspecified channel order is replaced by the default layout for that many channels, so
    // the abuffer arguments always name a real layout.
    if (ctx->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&audio_filter_src.ch_layout, &ctx->ch_layout);
    else
        av_channel_layout_default(&audio_filter_src.ch_layout, ctx->ch_layout.nb_channels);
    audio_filter_src.fmt = ctx->sample_fmt;
    try {
        // With forceOutputFormat false the sink accepts any channel count and rate. The target
        // format is then read back from what the graph settled on.
        ConfigureAudioFilters(false);
    } catch (const EPushSourceError&) {
        avcodec_free_context(&FAudioCodecCtx);
        FAudioStream = nullptr;
        FIc->streams[idx]->discard = AVDISCARD_ALL;
        return false;
    }
    const int rate = av_buffersink_get_sample_rate(out_audio_filter);
    AVChannelLayout link{};
    av_buffersink_get_ch_layout(out_audio_filter, &link);
    // Worked example: a 5.1 source (6 channels) with FSpeaker 2 gives 2 output channels. The
    // counts differ, so the default stereo layout is used instead of the graph's layout.
    const int channels = std::min(FSpeaker, link.nb_channels);
    av_channel_layout_uninit(&audio_tgt.ch_layout);
    if (link.order == AV_CHANNEL_ORDER_NATIVE && link.nb_channels == channels)
        av_channel_layout_copy(&audio_tgt.ch_layout, &link);
    else
        av_channel_layout_default(&audio_tgt.ch_layout, channels);
    av_channel_layout_uninit(&link);
    audio_tgt.fmt = AV_SAMPLE_FMT_S16;
    audio_tgt.freq = rate;
    audio_tgt.channels = channels;
    // One S16 sample for every channel: 2 channels give frame_size 4, and at 48000 Hz
    // bytes_per_sec is 192000.
    audio_tgt.frame_size = av_samples_get_buffer_size(nullptr, channels, 1, AV_SAMPLE_FMT_S16, 1);
    audio_tgt.bytes_per_sec = av_samples_get_buffer_size(nullptr, channels, rate, AV_SAMPLE_FMT_S16, 1);
    // audio_src starts equal to the target. The first filtered frame that differs from it makes
    // DecodeAudioFrame build a resampler.
    audio_src.freq = audio_tgt.freq;
    audio_src.channels = audio_tgt.channels;
    audio_src.fmt = audio_tgt.fmt;
    av_channel_layout_uninit(&audio_src.ch_layout);
    av_channel_layout_copy(&audio_src.ch_layout, &audio_tgt.ch_layout);
    // The pin learns the sound format before any packet can be taken from the queue.
    FAudioPin->SetFormat(channels, rate);
    FAudioQ->Start();
    return true;
}

bool TFFPushSource::OpenSubtitleStream()
{
    // The decoder is opened and the queue started even when subtitles are disabled. Only the
    // decoding thread depends on FDisableSubtitle.
    const int idx = FSubtitleIdxList[FSubtitleStreamIndex];
    if (!OpenStreamComponent(idx, &FSubtitleCodecCtx))
        return false;
    FSubtitleStream = FIc->streams[idx];
    FSubtitleQ->Start();
    if (!FDisableSubtitle)
        FSubtitleThread = std::thread(&TFFPushSource::SubtitleThreadProc, this);
    return true;
}

void TFFPushSource::CloseDecoder(TAVPacketQueue* queue, std::thread& thread, AVCodecContext*& ctx, AVStream*& stream)
{
    // Order matters. Aborting first releases a thread blocked in Get. Joining comes next so the
    // queue is emptied only once nothing else uses it. The decoder is freed last, after its thread
    // has stopped.
    if (queue)
        queue->Abort();
    if (thread.joinable())
        thread.join();
    if (queue)
        queue->Flush();
    avcodec_free_context(&ctx);
    if (stream)
        stream->discard = AVDISCARD_ALL;
    stream = nullptr;
}

void TFFPushSource::CloseVideoStream()
{
    {
        // Wakes anyone waiting on the picture queue before the video thread is joined.
        std::lock_guard lock(FPictQMutex);
        FPictQCond.notify_all();
    }
    CloseDecoder(FVideoQ.get(), FVideoThread, FVideoCodecCtx, FVideoStream);
    // FVideoPkt is freed here, not just unreferenced; OpenVideoStream allocates a new one.
    av_packet_free(&FVideoPkt);
    FVideoPktPending = false;
    std::lock_guard lock(FPictQMutex);
    pictq_size = 0;
    pictq_rindex = pictq_windex = 0;
}

void TFFPushSource::CloseAudioStream()
{
    // Audio has no thread of its own, so there is nothing to join. This must not run while the
    // audio pin's thread is inside DecodeAudioFrame.
    swr_free(&FSwrCtx);
    if (FAudioQ)
        FAudioQ->Flush();
    if (FAudioStream)
        FAudioStream->discard = AVDISCARD_ALL;
    avcodec_free_context(&FAudioCodecCtx);
    // FAudioPkt is kept allocated for the next OpenAudioStream, which only unreferences it.
    av_packet_unref(FAudioPkt);
    FAudioPktPending = false;
    av_frame_free(&FAudioOutFrame);
    // FAudioBuf may point into FAudioOutFrame, which was freed just above, so it is cleared with
    // its size and read index.
    FAudioBuf = nullptr;
    FAudioBufSize = audio_buf_index = 0;
    avfilter_graph_free(&agraph);
    in_audio_filter = out_audio_filter = nullptr;
    FAudioStream = nullptr;
}

void TFFPushSource::CloseSubtitleStream()
{
    {
        // Emptying the subpicture queue first makes SubtitleThreadProc's wait for room succeed, so
        // the thread can reach its queue's abort and end before the join.
        std::lock_guard lock(FSubpQMutex);
        for (int i = 0; i < SubPictureQueueSize; ++i)
            FreeSubPicture(i);
        FSubpQSize = FSubpQRindex = FSubpQWindex = 0;
        FSubpQCond.notify_all();
    }
    CloseDecoder(FSubtitleQ.get(), FSubtitleThread, FSubtitleCodecCtx, FSubtitleStream);
    // Emptied again after the join to drop anything the thread stored between the first pass and
    // its exit.
    std::lock_guard lock(FSubpQMutex);
    for (int i = 0; i < SubPictureQueueSize; ++i)
        FreeSubPicture(i);
    FSubpQSize = FSubpQRindex = FSubpQWindex = 0;
}

void TFFPushSource::FreeSubPicture(int index)
{
    // Callers hold FSubpQMutex. avsubtitle_free releases the rectangles, and av_free releases the
    // struct that SubtitleThreadProc got from av_mallocz.
    TSubPicture& sp = FSubpQ[index];
    if (sp.sub) {
        avsubtitle_free(sp.sub);
        av_free(sp.sub);
        sp.sub = nullptr;
    }
    sp.valid = false;
}

// ---------------------------------------------------------------- filter graphs

void TFFPushSource::ConfigureFilterGraph(AVFilterGraph* graph, const std::string& filters, AVFilterContext* source,
                                         AVFilterContext* sink)
{
    // before counts the filters already in the graph (source, sink and optional fps). The swap
    // loop then moves the parsed ones to the front. With [src, sink, fps, p1, p2] it gives [p1,
    // p2, fps, src, sink].
    const unsigned before = graph->nb_filters;
    const std::string text = movelta::Trim(filters);
    // Surrounding spaces are trimmed. A blank filter string links source straight to sink.
    if (!text.empty()) {
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        // The user chain's open input is labelled "in" and fed by source; its open output is
        // labelled "out" and feeds sink.
        const int ret = avfilter_graph_parse_ptr(graph, text.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        if (ret < 0) {
            throw EPushSourceError(movelta::Fmt("Parse Graph Failed with Filter %s", text.c_str()));
        }
    } else if (avfilter_link(source, 0, sink, 0) < 0) {
        Fail("line filter failed");
    }
    // The parsed filters go first so that threaded graphs start them in order.
    for (unsigned i = 0; i < graph->nb_filters - before; ++i)
        std::swap(graph->filters[i], graph->filters[i + before]);
    if (avfilter_graph_config(graph, nullptr) < 0)
        Fail("config graph failed");
}

void TFFPushSource::ConfigureVideoFilters(AVFrame* frame)
{
    // Each call discards the previous graph and builds a new one: buffer source, the user's
    // filters, an optional fps filter, then the sink.
    avfilter_graph_free(&video_graph);
    filt_src = filt_out = nullptr;
    video_graph = avfilter_graph_alloc();
    if (!video_graph)
        Fail("Can not create filter");
    char flags[64];
    // The scaler flags come from FSwsFlags and apply to every scale filter the graph inserts
    // automatically.
    std::snprintf(flags, sizeof flags, "flags=%d", FSwsFlags);
    av_free(video_graph->scale_sws_opts);
    video_graph->scale_sws_opts = av_strdup(flags);

    // A sample aspect ratio with a denominator below 1 is replaced by 0/1, which marks it unknown.
    AVRational sar = frame->sample_aspect_ratio;
    if (sar.den < 1)
        sar = AVRational{0, 1};
    const AVRational tb = FVideoStream->time_base;
    char args[512];
    // The source is described by the decoded frame itself (size, format, aspect) and by the
    // stream's time base, so a change in any of them needs a new graph.
    int n = std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                          frame->width, frame->height, frame->format, tb.num, tb.den, sar.num, std::max(sar.den, 1));
    // The frame rate is added only when one can be guessed; otherwise the buffer source is left
    // without one.
    const AVRational fr = av_guess_frame_rate(FIc, FVideoStream, nullptr);
    if (fr.num && fr.den)
        std::snprintf(args + n, sizeof args - size_t(n), ":frame_rate=%d/%d", fr.num, fr.den);
    if (avfilter_graph_create_filter(&filt_src, avfilter_get_by_name("buffer"), "ffplay_buffer", args, nullptr,
                                     video_graph) < 0)
        Fail("Can not create filter");
    if (avfilter_graph_create_filter(&filt_out, avfilter_get_by_name("buffersink"), "ffplay_buffersink", nullptr,
                                     nullptr, video_graph) < 0)
        Fail("Can not create buffersink filter");
    // NV12 pictures may also leave the graph planar: the copy into the picture queue interleaves the
    // chroma itself, which saves the graph a conversion pass.
    const AVPixelFormat fmts[] = {OutputPixelFormat(),
                                  OutputPixelFormat() == AV_PIX_FMT_NV12 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NONE,
                                  AV_PIX_FMT_NONE};
    // The list ends at AV_PIX_FMT_NONE, so in RGB32 and YV12 modes the sink accepts only the
    // mode's own format.
    if (av_opt_set_int_list(filt_out, "pix_fmts", fmts, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0)
        Fail("Can not create pix format filter");
    AVFilterContext* end = filt_out;
    // A frame rate of 0 means no forced rate. Otherwise an fps filter sits just before the sink
    // and the user's filters end in it.
    if (FFrameRate != 0) {
        char fps[64];
        std::snprintf(fps, sizeof fps, "fps=%f", FFrameRate);
        // Under a locale whose decimal mark is a comma, %f would write one. For 25 the text
        // becomes "fps=25.000000", and the filter receives "25.000000" (fps + 4 skips "fps=").
        for (char* p = fps; *p; ++p)
            if (*p == ',')
                *p = '.';
        AVFilterContext* fpsFilter = nullptr;
        if (avfilter_graph_create_filter(&fpsFilter, avfilter_get_by_name("fps"), "ffplay_fps", fps + 4, nullptr,
                                         video_graph) < 0)
            Fail("Can not create fps filter");
        if (avfilter_link(fpsFilter, 0, filt_out, 0) < 0)
            Fail("can not link filter");
        end = fpsFilter;
    }
    std::string filters;
    {
        std::lock_guard lock(FFiltersMutex);
        filters = FVideoFilters;
    }
    // The filter text is copied under FFiltersMutex because SetVideoFilters can change it from
    // another thread while this thread builds the graph.
    ConfigureFilterGraph(video_graph, filters, filt_src, end);
    // The output size is read back only after configuration, since user filters such as scale can
    // change it.
    FOutWidth = av_buffersink_get_w(filt_out);
    FOutHeight = av_buffersink_get_h(filt_out);
    FFilterFrameRate = av_buffersink_get_frame_rate(filt_out);
}

void TFFPushSource::ConfigureAudioFilters(bool forceOutputFormat)
{
    // Built from audio_filter_src, with a time base of one sample at its rate, so pts values are
    // counted in samples.
    avfilter_graph_free(&agraph);
    in_audio_filter = out_audio_filter = nullptr;
    agraph = avfilter_graph_alloc();
    if (!agraph)
        Fail("Can not create filter");
    char layout[128] = "";
    if (audio_filter_src.ch_layout.nb_channels > 0)
        av_channel_layout_describe(&audio_filter_src.ch_layout, layout, sizeof layout);
    char args[512];
    // Example: 44100 Hz float planar stereo gives
    // "sample_rate=44100:sample_fmt=fltp:channels=2:time_base=1/44100:channel_layout=stereo".
    int n = std::snprintf(args, sizeof args, "sample_rate=%d:sample_fmt=%s:channels=%d:time_base=%d/%d",
                          audio_filter_src.freq, av_get_sample_fmt_name(audio_filter_src.fmt),
                          audio_filter_src.channels, 1, audio_filter_src.freq);
    if (layout[0])
        std::snprintf(args + n, sizeof args - size_t(n), ":channel_layout=%s", layout);
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "ffplay_abuffer", args, nullptr, agraph) <
            0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "ffplay_abuffersink", nullptr, nullptr,
                                     agraph) < 0)
        Fail("Can not create filter");
    // The sink always hands out interleaved 16-bit samples, matching audio_tgt.fmt.
    const AVSampleFormat fmts[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
    if (av_opt_set_int_list(sink, "sample_fmts", fmts, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set_int(sink, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN) < 0)
        Fail("Can not create filter");
    // forceOutputFormat pins the sink to the target layout and rate, so a rebuilt graph keeps
    // delivering the format the audio pin already announced.
    if (forceOutputFormat) {
        char tgt[128] = "";
        av_channel_layout_describe(&audio_tgt.ch_layout, tgt, sizeof tgt);
        const int rates[] = {audio_tgt.freq, -1};
        if (av_opt_set_int(sink, "all_channel_counts", 0, AV_OPT_SEARCH_CHILDREN) < 0 ||
            av_opt_set(sink, "ch_layouts", tgt, AV_OPT_SEARCH_CHILDREN) < 0 ||
            av_opt_set_int_list(sink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN) < 0)
            Fail("Can not create filter");
    }
    std::string filters;
    {
        std::lock_guard lock(FFiltersMutex);
        filters = FAudioFilters;
    }
    // On a bad filter string the half-built graph is freed before rethrowing. in_audio_filter and
    // out_audio_filter stay null from the start of the call.
    try {
        ConfigureFilterGraph(agraph, filters, src, sink);
    } catch (const EPushSourceError&) {
        avfilter_graph_free(&agraph);
        throw;
    }
    // The endpoints are published only after the graph configured successfully.
    in_audio_filter = src;
    out_audio_filter = sink;
}

// ---------------------------------------------------------------- video thread and picture queue

int TFFPushSource::GetVideoFrame(AVFrame* frame, int& serial)
{
    // Returns 1 with a frame, 0 after a flush marker, an end-of-file marker or a drained decoder
    // (the caller just loops), and -1 once the queue is aborted.
    for (;;) {
        // Frames are taken from the decoder only while its packets belong to the queue's current
        // serial. After a seek this forces a fresh packet first.
        if (FVideoPktSerial == FVideoQ->Serial()) {
            const int ret = avcodec_receive_frame(FVideoCodecCtx, frame);
            if (ret >= 0) {
                frame->pts = frame->best_effort_timestamp;
                serial = FVideoPktSerial;
                return 1;
            }
            // A drained decoder records its serial as finished for VideoInputEnded. It is then
            // flushed so it can decode again after a later seek.
            if (ret == AVERROR_EOF) {
                video_finished = FVideoPktSerial;
                avcodec_flush_buffers(FVideoCodecCtx);
                return 0;
            }
        }
        // A packet the decoder refused with EAGAIN stays pending and is resent rather than
        // replaced.
        if (!FVideoPktPending) {
            int pktSerial = 0;
            if (FVideoQ->Get(FVideoPkt, 1, &pktSerial) < 0)
                return -1;
            if (IsMarker(FVideoPkt, FEofPkt)) {
                av_packet_unref(FVideoPkt);
                SignalPlaybackFinished();
                return 0;
            }
            // A flush marker starts a new serial: frames buffered from before the seek are dropped
            // and later packets of that serial are accepted.
            if (IsMarker(FVideoPkt, FFlushPkt)) {
                *FVideoPkt = AVPacket();
                av_packet_unref(FVideoPkt);
                avcodec_flush_buffers(FVideoCodecCtx);
                FVideoPktSerial = pktSerial;
                return 0;
            }
            FVideoPktSerial = pktSerial;
            // Packets queued before the last seek carry an older serial and are dropped unsent.
            if (pktSerial != FVideoQ->Serial()) {
                av_packet_unref(FVideoPkt);
                continue;
            }
            FVideoPktPending = true;
        }
        // A packet with null data is sent as nullptr, which asks the decoder to drain and later
        // report end of file.
        const int ret = avcodec_send_packet(FVideoCodecCtx, FVideoPkt->data ? FVideoPkt : nullptr);
        if (ret == AVERROR(EAGAIN))
            continue;  // take frames out first; the packet stays pending
        FVideoPktPending = false;
        av_packet_unref(FVideoPkt);
    }
}

bool TFFPushSource::BeforeExactPosition(double pts, double duration, int serial)
{
    // FExactVideoFrom is NaN except during an exact seek. Pictures from a stale serial or with no
    // pts are never held back.
    const double from = FExactVideoFrom;
    if (std::isnan(from) || std::isnan(pts) || serial != FVideoQ->Serial())
        return false;
    // The pts is shifted into play-range seconds, the same scale as vp.pts and the seek position,
    // by removing the stream's start and the start-time offset.
    const double start = double(StreamStartTimeValue(false)) * av_q2d(FVideoStream->time_base);
    const double at = pts - start - double(FStartTime) / 1000000.0;
    // The picture on show at the position is the last one that starts at or before it: a picture is
    // passed over when the next one starts at or before the position.
    const double next = at + (duration > 0 ? duration : 0.04);
    // Example with a position of 10.0 and 0.04-second pictures: the picture at 9.96 ends at 10.00,
    // within the 0.5 ms tolerance, and is skipped. The one at 10.00 ends at 10.04, is shown, and
    // clears FExactVideoFrom so later pictures pass unchecked.
    if (next <= from + 0.0005)
        return true;
    FExactVideoFrom = NAN;
    return false;
}

int TFFPushSource::QueuePicture(AVFrame* frame, double pts, double duration, int64_t pos, int serial)
{
    {
        std::unique_lock lock(FPictQMutex);
        // Waits until at most 5 of the 8 slots are filled (VideoPictureQueueSize - 3). It returns
        // -1 when the queue is aborted during the wait.
        FPictQCond.wait(lock, [&] { return pictq_size <= VideoPictureQueueSize - 3 || FVideoQ->AbortRequest(); });
        if (FVideoQ->AbortRequest())
            return -1;
    }
    // The buffer side is rounded to a multiple of four; the frame is copied at min(rounded, real)
    // size.
    const int W = OutputPictureSide(frame->width), H = OutputPictureSide(frame->height);
    const AVPixelFormat fmt = OutputPixelFormat();
    TVideoPicture& vp = FPictq[pictq_windex];
    // The slot's buffer is kept while size and format match. Otherwise it is reallocated and
    // zeroed.
    if (!vp.allocated || vp.width != W || vp.height != H || vp.pix_fmt != fmt) {
        vp.width = W;
        vp.height = H;
        vp.pix_fmt = fmt;
        vp.bmp.assign(size_t(av_image_get_buffer_size(fmt, W, H, 1)), 0);
        vp.allocated = true;
    }
    uint8_t* dst[4];
    int dstLines[4];
    av_image_fill_arrays(dst, dstLines, vp.bmp.data(), fmt, W, H, 1);
    uint8_t* src[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
    int srcLines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
    // Swapping the source chroma planes before the copy stores V ahead of U, as YV12 requires,
    // without a conversion.
    if (FShowMode == smYv12) {
        // Y, then V, then U.
        std::swap(src[1], src[2]);
        std::swap(srcLines[1], srcLines[2]);
    }
    // The picture's own size is copied; the rounded border stays black.
    if (W != frame->width || H != frame->height) {
        if (fmt == AV_PIX_FMT_BGRA) {
            std::fill(vp.bmp.begin(), vp.bmp.end(), 0);
        } else {
            std::fill(vp.bmp.begin(), vp.bmp.begin() + size_t(W) * H, 16);
            std::fill(vp.bmp.begin() + size_t(W) * H, vp.bmp.end(), 128);
        }
    }
    const int w = std::min(W, frame->width), h = std::min(H, frame->height);
    // A planar 4:2:0 frame in NV12 mode has its luma copied as is and its two chroma planes
    // interleaved row by row. Chroma has half the rows and half the width, rounded up: 1080 rows
    // give 540.
    if (fmt == AV_PIX_FMT_NV12 && frame->format == AV_PIX_FMT_YUV420P) {
        av_image_copy_plane(dst[0], dstLines[0], src[0], srcLines[0], w, h);
        for (int y = 0; y < (h + 1) / 2; ++y)
            InterleaveChroma(src[1] + y * srcLines[1], src[2] + y * srcLines[2], dst[1] + y * dstLines[1], (w + 1) / 2);
    } else {
        av_image_copy(dst, dstLines, const_cast<const uint8_t**>(src), srcLines, fmt, w, h);
    }
    const double start = double(StreamStartTimeValue(false)) * av_q2d(FVideoStream->time_base);
    vp.pts = pts - start - double(FStartTime) / 1000000.0;
    // A picture without a duration falls back to the codec time base, or to 0.04 seconds when that
    // is not set.
    double d = duration;
    if (d <= 0) {
        const AVRational tb = FVideoCodecCtx->time_base;
        d = tb.num > 0 && tb.den > 0 ? av_q2d(tb) : 0.04;
    }
    // Each repeat_pict adds half a duration. With d = 0.04 and repeat_pict 1, next_pts is pts +
    // 0.06.
    vp.next_pts = vp.pts + d + frame->repeat_pict * d / 2;
    vp.pos = pos;
    vp.duration = duration;
    vp.serial = serial;
    // The write index moves before the size grows under the lock. The reader only sees the slot
    // once it is fully written.
    pictq_windex = (pictq_windex + 1) % VideoPictureQueueSize;
    std::lock_guard lock(FPictQMutex);
    ++pictq_size;
    return 0;
}

void TFFPushSource::VideoThreadProc()
{
    // Decoding waits until the video pin is connected; until then packets stay in the queue. Stops
    // on abort, on a failed filter feed, on a failed queue insert, or when a filter graph cannot
    // be built.
    AVFrame* frame = av_frame_alloc();
    AVFrame* filtered = av_frame_alloc();
    AVRational frameRate{0, 1};
    try {
        for (;;) {
            // Polls every 10 ms. Abort is checked too, so CloseVideoStream never waits on an
            // unconnected pin.
            while (!FVideoConnected && !FVideoQ->AbortRequest())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (FVideoQ->AbortRequest())
                break;
            int serial = 0;
            const int got = GetVideoFrame(frame, serial);
            if (got < 0)
                break;
            if (got == 0)
                continue;
            // The graph is rebuilt whenever the decoded size or pixel format changes, since the
            // buffer source was described with the old values.
            if (frame->width != last_w || frame->height != last_h || frame->format != last_format || !video_graph) {
                ConfigureVideoFilters(frame);
                last_w = frame->width;
                last_h = frame->height;
                last_format = frame->format;
                frameRate = av_buffersink_get_frame_rate(filt_out);
            }
            // The guessed aspect ratio is set after the graph is built, so it reaches the filters
            // with each frame but does not itself trigger a rebuild.
            frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(FIc, FVideoStream, frame);
            // On a filter change, the queue is first drained by the pin. The pin's type then
            // switches only after every picture in the old output format has been delivered.
            if (FVideoFiltersChanged) {
                {
                    std::unique_lock lock(FPictQMutex);
                    FPictQCond.wait(lock, [&] { return pictq_size == 0 || FVideoQ->AbortRequest(); });
                }
                ConfigureVideoFilters(frame);
                frameRate = av_buffersink_get_frame_rate(filt_out);
                SwitchVideoMediaType();
                FVideoFiltersChanged = false;
            }
            // The position is read before the frame goes to the buffer source, because
            // av_buffersrc_add_frame takes the frame's data and resets it.
            const int64_t pos = frame->pkt_pos;
            if (av_buffersrc_add_frame(filt_src, frame) < 0)
                break;
            bool stop = false;
            // One input frame can yield zero or many filtered frames (fps can drop or duplicate).
            // EAGAIN ends the inner loop; EOF also records the serial as finished.
            for (;;) {
                const int ret = av_buffersink_get_frame_flags(filt_out, filtered, 0);
                if (ret < 0) {
                    if (ret == AVERROR_EOF)
                        video_finished = serial;
                    break;
                }
                const AVRational tb = av_buffersink_get_time_base(filt_out);
                // The duration is the inverse of the sink's frame rate: 25/1 gives 0.04. It is 0
                // when the rate is unknown, and QueuePicture then picks a fallback.
                const double duration =
                    frameRate.num && frameRate.den ? av_q2d(AVRational{frameRate.den, frameRate.num}) : 0;
                const double pts = filtered->pts == AV_NOPTS_VALUE ? NAN : double(filtered->pts) * av_q2d(tb);
                if (BeforeExactPosition(pts, duration, serial)) {
                    av_frame_unref(filtered);
                    continue;
                }
                const int r = QueuePicture(filtered, pts, duration, pos, serial);
                av_frame_unref(filtered);
                if (r < 0) {
                    stop = true;
                    break;
                }
            }
            av_frame_unref(frame);
            if (stop)
                break;
        }
    } catch (const EPushSourceError&) {
        // A filter that cannot be built ends the pictures; the stream then runs dry.
    }
    av_frame_free(&frame);
    av_frame_free(&filtered);
}

// Leaves the picture to show at pictq_rindex without consuming it; the caller advances with
// NextPicture. Returns false when no stream is open or the queue is empty.
bool TFFPushSource::SelectPicture()
{
    if (!FVideoStream)
        return false;
    for (;;) {
        int size;
        {
            std::lock_guard lock(FPictQMutex);
            size = pictq_size;
        }
        if (size == 0)
            return false;
        TVideoPicture& vp = FPictq[pictq_rindex];
        // Pictures decoded before the last seek are dropped here, so a seek never shows an old
        // picture.
        if (vp.serial != FVideoQ->Serial()) {
            NextPicture();
            continue;
        }
        if (FSubtitleStream) {
            std::lock_guard lock(FSubpQMutex);
            // Subpictures are dropped if stale, if ended before this picture (pts 10,
            // end_display_time 1500 ms, picture at 12: 11.5 < 12, dropped), or if the next one has
            // started. Each drop wakes the subtitle thread.
            while (FSubpQSize > 0) {
                TSubPicture& sp = FSubpQ[FSubpQRindex];
                bool keep =
                    sp.serial == FSubtitleQ->Serial() && sp.sub && sp.pts + sp.sub->end_display_time / 1000.0 >= vp.pts;
                if (keep && FSubpQSize > 1) {
                    const TSubPicture& next = FSubpQ[(FSubpQRindex + 1) % SubPictureQueueSize];
                    if (next.sub && vp.pts > next.pts + next.sub->start_display_time / 1000.0)
                        keep = false;
                }
                if (keep)
                    break;
                FreeSubPicture(FSubpQRindex);
                FSubpQRindex = (FSubpQRindex + 1) % SubPictureQueueSize;
                --FSubpQSize;
                FSubpQCond.notify_all();
            }
        }
        return true;
    }
}

void TFFPushSource::NextPicture()
{
    // Only the consuming thread moves pictq_rindex, so it is changed outside the lock. The count
    // drops under the lock, and the notify wakes QueuePicture and the filter-change wait for an
    // empty queue.
    pictq_rindex = (pictq_rindex + 1) % VideoPictureQueueSize;
    std::lock_guard lock(FPictQMutex);
    --pictq_size;
    FPictQCond.notify_all();
}

bool TFFPushSource::VideoInputEnded()
{
    // True only when the file reached its end, no picture is waiting, the decoder drained at the
    // current serial and no packets remain queued.
    if (!FFileEof || !FVideoQ)
        return false;
    std::lock_guard lock(FPictQMutex);
    return pictq_size == 0 && video_finished == FVideoQ->Serial() && FVideoQ->NbPackets() == 0;
}

// ---------------------------------------------------------------- subtitles

void TFFPushSource::SubtitleThreadProc()
{
    AVPacket* pkt = av_packet_alloc();
    // The picture format (and with it the palette form) is settled when the video is connected.
    while (!FVideoConnected && !FSubtitleQ->AbortRequest())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (;;) {
        int serial = 0;
        if (FSubtitleQ->Get(pkt, 1, &serial) < 0)
            break;
        // A flush marker resets the decoder, so subtitles started before the seek are not
        // completed with later packets.
        if (IsMarker(pkt, FFlushPkt)) {
            *pkt = AVPacket();
            avcodec_flush_buffers(FSubtitleCodecCtx);
            continue;
        }
        // The end-of-file marker and empty packets are not decoded, and the thread goes back to
        // waiting.
        if (IsMarker(pkt, FEofPkt) || !pkt->data) {
            av_packet_unref(pkt);
            continue;
        }
        {
            std::unique_lock lock(FSubpQMutex);
            // At most 15 of the 16 slots are filled before waiting. CloseSubtitleStream empties
            // the queue to end the wait.
            FSubpQCond.wait(lock, [&] { return FSubpQSize < SubPictureQueueSize - 1 || FSubtitleQ->AbortRequest(); });
            if (FSubtitleQ->AbortRequest()) {
                av_packet_unref(pkt);
                break;
            }
        }
        // The packet pts is only a fallback (0 when missing). A pts set by the decoder replaces it
        // below.
        double pts = pkt->pts == AV_NOPTS_VALUE ? 0 : double(pkt->pts) * av_q2d(FSubtitleStream->time_base);
        TSubPicture& sp = FSubpQ[FSubpQWindex];
        auto* sub = static_cast<AVSubtitle*>(av_mallocz(sizeof(AVSubtitle)));
        int got = 0;
        if (sub && avcodec_decode_subtitle2(FSubtitleCodecCtx, sub, &got, pkt) >= 0 && got) {
            // Format 0 means bitmap subtitles. Their palettes are turned into YUV for the NV12 and
            // YV12 pictures and left as RGB for RGB32.
            if (sub->format == 0 && FShowMode != smRgb32) {
                for (unsigned i = 0; i < sub->num_rects; ++i) {
                    AVSubtitleRect* r = sub->rects[i];
                    auto* palette = reinterpret_cast<uint32_t*>(r->data[1]);
                    for (int j = 0; palette && j < r->nb_colors; ++j)
                        palette[j] = RgbaToYuva(palette[j]);
                }
            }
            // The decoder's pts is in microseconds, hence the division by 1000000 instead of the
            // stream time base.
            if (sub->pts != AV_NOPTS_VALUE)
                pts = double(sub->pts) / 1000000.0;
            // Shifted to play-range seconds like the pictures, so SelectPicture can compare the
            // two directly.
            sp.pts = pts - double(StreamStartTimeValue(false)) * av_q2d(FSubtitleStream->time_base) -
                     double(FStartTime) / 1000000.0;
            sp.serial = serial;
            {
                // The subtitle and its slot are published together under the lock that
                // SelectPicture takes when it prunes.
                std::lock_guard lock(FSubpQMutex);
                sp.sub = sub;
                sp.valid = true;
                FSubpQWindex = (FSubpQWindex + 1) % SubPictureQueueSize;
                ++FSubpQSize;
            }
        } else if (sub) {
            avsubtitle_free(sub);
            av_free(sub);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
}

// ---------------------------------------------------------------- sound on demand

int TFFPushSource::AudioFrameBytes() const
{
    // Bytes per sample frame of the S16 output: 2 channels give 4.
    return audio_tgt.channels * 2;
}

int TFFPushSource::DecodeAudioFrame()
{
    // Returns the byte count of sound in FAudioBuf, -1 without a stream or once its queue is
    // aborted, or a negative sink error. Throws when the audio graph cannot be rebuilt or fed.
    // Steps run in this order: filtered output, decoder output, packet input.
    if (!FAudioStream || !FAudioCodecCtx)
        return -1;
    for (;;) {
        // 1. A filtered frame ready in the graph.
        if (agraph) {
            if (!FAudioOutFrame)
                FAudioOutFrame = av_frame_alloc();
            // Any previous output frame is released first, so FAudioBuf cannot point into freed
            // data.
            av_frame_unref(FAudioOutFrame);
            FAudioBuf = nullptr;
            const int ret = av_buffersink_get_frame_flags(out_audio_filter, FAudioOutFrame, 0);
            if (ret >= 0) {
                AVFrame* f = FAudioOutFrame;
                const int channels = f->ch_layout.nb_channels;
                // The resampler is rebuilt when the frame's format, layout or rate differs from
                // the last frame. It is also rebuilt when no resampler exists and the frame
                // differs from the target.
                if (f->format != audio_src.fmt || av_channel_layout_compare(&f->ch_layout, &audio_src.ch_layout) ||
                    f->sample_rate != audio_src.freq ||
                    (!FSwrCtx && (f->format != audio_tgt.fmt || channels != audio_tgt.channels ||
                                  f->sample_rate != audio_tgt.freq))) {
                    swr_free(&FSwrCtx);
                    // A frame already in the target format needs no resampler; its data is used
                    // directly, with FSwrCtx left null.
                    if (f->format != audio_tgt.fmt || channels != audio_tgt.channels ||
                        f->sample_rate != audio_tgt.freq ||
                        av_channel_layout_compare(&f->ch_layout, &audio_tgt.ch_layout)) {
                        if (swr_alloc_set_opts2(&FSwrCtx, &audio_tgt.ch_layout, audio_tgt.fmt, audio_tgt.freq,
                                                &f->ch_layout, AVSampleFormat(f->format), f->sample_rate, 0,
                                                nullptr) < 0 ||
                            swr_init(FSwrCtx) < 0) {
                            swr_free(&FSwrCtx);
                            continue;  // give this frame up
                        }
                    }
                    av_channel_layout_uninit(&audio_src.ch_layout);
                    av_channel_layout_copy(&audio_src.ch_layout, &f->ch_layout);
                    audio_src.channels = channels;
                    audio_src.freq = f->sample_rate;
                    audio_src.fmt = AVSampleFormat(f->format);
                }
                int size;
                if (FSwrCtx) {
                    // The output allows for the rate change plus 256 samples: 1024 samples from
                    // 44100 to 48000 Hz give 1114 + 256 = 1370.
                    const int outCount = int(int64_t(f->nb_samples) * audio_tgt.freq / f->sample_rate + 256);
                    const int outSize =
                        av_samples_get_buffer_size(nullptr, audio_tgt.channels, outCount, audio_tgt.fmt, 0);
                    if (outSize < 0)
                        continue;
                    if (int(FAudioBuf1.size()) < outSize)
                        FAudioBuf1.resize(size_t(outSize));
                    uint8_t* out = FAudioBuf1.data();
                    const int converted = swr_convert(FSwrCtx, &out, outCount,
                                                      const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
                    if (converted < 0)
                        continue;
                    // Output that fills the whole buffer may leave samples behind. The converter
                    // is then reinitialised to drop them, or freed if that fails.
                    if (converted == outCount && swr_init(FSwrCtx) < 0)
                        swr_free(&FSwrCtx);
                    FAudioBuf = FAudioBuf1.data();
                    size = converted * audio_tgt.channels * 2;
                } else {
                    // Without a resampler the frame is already interleaved S16, so plane 0 holds
                    // all the sound.
                    FAudioBuf = f->data[0];
                    size = av_samples_get_buffer_size(nullptr, channels, f->nb_samples, AVSampleFormat(f->format), 1);
                }
                const AVRational tb = av_buffersink_get_time_base(out_audio_filter);
                // The clock marks the frame's end. pts 96000 in 1/48000 plus 1024 samples gives
                // 2.0 + 0.0213 seconds.
                FAudioClock = f->pts == AV_NOPTS_VALUE
                                  ? NAN
                                  : double(f->pts) * av_q2d(tb) + double(f->nb_samples) / f->sample_rate;
                audio_clock_serial = FAudioPktSerial;
                // After an exact seek, sound that ends before the position is passed over.
                const double from = FExactAudioFrom;
                // During an exact seek, a frame that ends at or before the position is skipped.
                // The first later frame clears FExactAudioFrom.
                if (!std::isnan(from) && !std::isnan(FAudioClock) && FAudioPktSerial == FAudioQ->Serial()) {
                    const double start = double(StreamStartTimeValue(true)) * av_q2d(FAudioStream->time_base);
                    if (FAudioClock - start - double(FStartTime) / 1000000.0 <= from)
                        continue;
                    FExactAudioFrom = NAN;
                }
                if (size > 0)
                    return size;
                continue;
            }
            // At the sink's end the serial is recorded as finished. The graph is rebuilt with the
            // target format so it accepts frames again.
            if (ret == AVERROR_EOF) {
                audio_finished = FAudioPktSerial;
                ConfigureAudioFilters(true);
            } else if (ret != AVERROR(EAGAIN)) {
                return ret;
            }
        }
        // 2. A decoded frame: into the filter graph.
        av_frame_unref(FAudioFrame);
        int ret = avcodec_receive_frame(FAudioCodecCtx, FAudioFrame);
        if (ret >= 0) {
            AVFrame* f = FAudioFrame;
            // A layout with unspecified order is replaced by the default for its channel count,
            // matching what OpenAudioStream gave the filter source.
            if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                const int n = f->ch_layout.nb_channels;
                av_channel_layout_uninit(&f->ch_layout);
                av_channel_layout_default(&f->ch_layout, n);
            }
            // The pts is rescaled to samples: pts 2000 in 1/1000 at 48000 Hz gives 96000. A frame
            // without pts continues from the previous frame's end (96000 + 1024).
            const AVRational tb{1, f->sample_rate};
            if (f->pts != AV_NOPTS_VALUE)
                f->pts = av_rescale_q(f->pts, FAudioCodecCtx->pkt_timebase, tb);
            else if (audio_frame_next_pts != AV_NOPTS_VALUE)
                f->pts = audio_frame_next_pts;
            if (f->pts != AV_NOPTS_VALUE)
                audio_frame_next_pts = f->pts + f->nb_samples;
            // Formats are compared in their packed form, so planar and interleaved versions of one
            // format do not rebuild. A new serial always rebuilds, discarding pre-seek sound held
            // in the graph.
            const bool changed =
                av_get_packed_sample_fmt(AVSampleFormat(f->format)) != av_get_packed_sample_fmt(audio_filter_src.fmt) ||
                f->ch_layout.nb_channels != audio_filter_src.channels ||
                av_channel_layout_compare(&f->ch_layout, &audio_filter_src.ch_layout) ||
                f->sample_rate != audio_filter_src.freq || FAudioPktSerial != audio_last_serial;
            if (changed || !agraph) {
                audio_filter_src.fmt = AVSampleFormat(f->format);
                audio_filter_src.channels = f->ch_layout.nb_channels;
                av_channel_layout_uninit(&audio_filter_src.ch_layout);
                av_channel_layout_copy(&audio_filter_src.ch_layout, &f->ch_layout);
                audio_filter_src.freq = f->sample_rate;
                audio_last_serial = FAudioPktSerial;
                try {
                    ConfigureAudioFilters(true);
                } catch (const EPushSourceError&) {
                    // Any graph failure here is reported under this one message, replacing the
                    // filter's own text.
                    throw EPushSourceError("error configure audio filter");
                }
            }
            if (av_buffersrc_add_frame(in_audio_filter, f) < 0)
                throw EPushSourceError("error add audio frame");
            continue;
        }
        if (ret == AVERROR_EOF) {
            audio_finished = FAudioPktSerial;
            avcodec_flush_buffers(FAudioCodecCtx);
        }
        // 3. The decoder wants a packet.
        if (FAudioPktPending) {
            // A refused packet (EAGAIN) stays pending and is resent after more frames are taken
            // out. Any other result releases it.
            ret = avcodec_send_packet(FAudioCodecCtx, FAudioPkt->data ? FAudioPkt : nullptr);
            if (ret != AVERROR(EAGAIN)) {
                av_packet_unref(FAudioPkt);
                FAudioPktPending = false;
            }
            continue;
        }
        // Checked before Get, so an aborted queue ends decoding even when packets remain.
        if (FAudioQ->AbortRequest())
            return -1;
        // An empty audio queue wakes the reader waiting on continue_read_thread, so it reads
        // ahead.
        if (FAudioQ->NbPackets() == 0)
            continue_read_thread.notify_all();
        int serial = 0;
        if (FAudioQ->Get(FAudioPkt, 0, &serial) < 0)
            return -1;
        if (IsMarker(FAudioPkt, FEofPkt)) {
            av_packet_unref(FAudioPkt);
            SignalPlaybackFinished();
            continue;
        }
        if (IsMarker(FAudioPkt, FFlushPkt)) {
            *FAudioPkt = AVPacket();
            av_packet_unref(FAudioPkt);
            avcodec_flush_buffers(FAudioCodecCtx);
            FAudioPktSerial = serial;
            audio_frame_next_pts = AV_NOPTS_VALUE;
            // For inputs that cannot seek by timestamp or byte position, timestamps resume from
            // the stream's start after a flush.
            if ((FIc->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
                !FIc->iformat->read_seek)
                audio_frame_next_pts = FAudioStream->start_time;
            // Drop what the graph still holds from before the seek.
            ConfigureAudioFilters(true);
            continue;
        }
        FAudioPktSerial = serial;
        // Packets from before the last seek are dropped without reaching the decoder.
        if (serial != FAudioQ->Serial()) {
            av_packet_unref(FAudioPkt);
            continue;
        }
        FAudioPktPending = true;
    }
}
