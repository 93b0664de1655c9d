// SPDX-License-Identifier: GPL-3.0-or-later
// Filtering: decoded frames into the filter graphs, filtered frames out of them (with the video
// buffer hook), and the request for a graph's oldest pending frame.
#include "engine/AVConverterEngine.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace avconv {

int Engine::IfilterSendFrame(InputFilter& ifilter, AVFrame* frame)
{
    InputStream& ist = *ifilter.ist;
    bool need_reinit = false;
    if (ist.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The last seen size and format are kept on the input stream; any change forces a rebuild.
        if (frame->width != ist.resample_width || frame->height != ist.resample_height ||
            frame->format != ist.resample_pix_fmt) {
            ist.resample_width = frame->width;
            ist.resample_height = frame->height;
            ist.resample_pix_fmt = frame->format;
            need_reinit = true;
        }
    } else if (ist.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        // A layout with only a channel count is replaced by the default layout for that count, so
        // the comparison and the filters see a known order.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels) {
            int n = frame->ch_layout.nb_channels;
            av_channel_layout_uninit(&frame->ch_layout);
            av_channel_layout_default(&frame->ch_layout, n);
            if (!frame->ch_layout.nb_channels)
                Fail("Unable to find default channel layout for input stream");
        }
        if (frame->format != ist.resample_sample_fmt || frame->sample_rate != ist.resample_sample_rate ||
            av_channel_layout_compare(&frame->ch_layout, &ist.resample_ch_layout)) {
            ist.resample_sample_fmt = frame->format;
            ist.resample_sample_rate = frame->sample_rate;
            av_channel_layout_uninit(&ist.resample_ch_layout);
            av_channel_layout_copy(&ist.resample_ch_layout, &frame->ch_layout);
            need_reinit = true;
        }
    }
    if (need_reinit) {
        // Every graph fed by this stream is configured again.
        for (InputFilter* f : ist.filters)
            FailOnError(ConfigureFilterGraph(*f->graph), "Error reinitializing filters");
    }
    // PUSH runs the graph at once. The buffer source takes the frame's references, and an
    // AVERROR_EOF (source already closed) is ignored.
    int ret = av_buffersrc_add_frame_flags(ifilter.filter, frame, AV_BUFFERSRC_FLAG_PUSH);
    if (ret < 0 && ret != AVERROR_EOF)
        Fail("Failed to inject frame into filter network", ret);
    return 0;
}

int Engine::SendFrameToFilters(InputStream& ist, AVFrame* decoded)
{
    if (ist.filters.empty())
        return 0;
    // A change of parameters reconfigures every graph of the stream once, before sending.
    for (size_t i = 0; i < ist.filters.size(); i++) {
        // Every filter but the last gets a clone and the last gets the decoded frame itself,
        // because sending consumes the frame's references.
        if (i + 1 < ist.filters.size()) {
            FramePtr copy(av_frame_clone(decoded));
            if (!copy)
                Fail("cannot allocate memory for frame");
            IfilterSendFrame(*ist.filters[i], copy.get());
        } else {
            IfilterSendFrame(*ist.filters[i], decoded);
        }
    }
    return 0;
}

int Engine::SendFilterEof(InputStream& ist)
{
    for (InputFilter* f : ist.filters) {
        // Filters that were never configured are passed over.
        if (!f->filter)
            continue;
        AVRational tb = f->filter->outputs[0]->time_base;
        // The stream's last pts is moved to the filter's time base, rounded to nearest;
        // AV_ROUND_PASS_MINMAX leaves INT64_MIN and INT64_MAX unchanged.
        int64_t pts =
            ist.pts == AV_NOPTS_VALUE
                ? AV_NOPTS_VALUE
                : av_rescale_q_rnd(ist.pts, AV_TIME_BASE_Q, tb, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        int ret = av_buffersrc_close(f->filter, pts, AV_BUFFERSRC_FLAG_PUSH);
        if (ret < 0)
            return ret;
    }
    return 0;
}

int Engine::TranscodeFromFilter(FilterNetwork& fg, InputStream** best)
{
    *best = nullptr;
    // Asks the graph for the oldest pending frame. Success reaps what is ready; end of stream
    // flushes and closes every output of the graph.
    int ret = avfilter_graph_request_oldest(fg.graph.get());
    if (ret >= 0)
        return ReapFilters(false);
    if (ret == AVERROR_EOF) {
        ret = ReapFilters(true);
        for (auto& of : fg.outputs)
            if (of->ost)
                CloseOutputStream(*of->ost);
        return ret;
    }
    if (ret != AVERROR(EAGAIN))
        return ret;
    // On EAGAIN, picks the input whose source had the most failed requests, skipping files that
    // are waiting or at their end. A source with zero failures is never chosen.
    int nb_requests_max = 0;
    for (auto& inf : fg.inputs) {
        InputStream* ist = inf->ist;
        InputFile& f = *session.input_files[size_t(ist->file_index)];
        if (f.eagain || f.eof_reached)
            continue;
        int nb = int(av_buffersrc_get_nb_failed_requests(inf->filter));
        if (nb > nb_requests_max) {
            nb_requests_max = nb;
            *best = ist;
        }
    }
    // With no input to read, the graph's outputs are marked unavailable.
    if (!*best)
        for (auto& of : fg.outputs)
            if (of->ost)
                of->ost->unavailable = true;
    return 0;
}

int Engine::ReapFilters(bool flush)
{
    for (auto& op : session.output_streams) {
        OutputStream& ost = *op;
        if (!ost.filter || !ost.filter->graph->graph || !ost.filter->filter)
            continue;
        OutputFile& of = *session.output_files[size_t(ost.file_index)];
        AVFilterContext* filter = ost.filter->filter;
        AVFrame* frame = ost.filtered_frame.get();
        while (true) {
            // NO_REQUEST only takes frames that are already in the sink, without pulling the
            // graph.
            int ret = av_buffersink_get_frame_flags(filter, frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
            if (ret < 0) {
                // On video end of stream during a flush, DoVideoOut with null emits the trailing
                // repeats.
                if (flush && ret == AVERROR_EOF && av_buffersink_get_type(filter) == AVMEDIA_TYPE_VIDEO)
                    DoVideoOut(of, ost, nullptr);
                break;
            }
            // Streams that are already finished still have their frames taken out, but the frames
            // are discarded.
            if (ost.finished) {
                av_frame_unref(frame);
                continue;
            }
            if (av_buffersink_get_type(filter) == AVMEDIA_TYPE_VIDEO) {
                if (converter.OnVideoFrame)
                    VideoFrameHook(ost, frame);
                if (converter.OnVideoBuffer)
                    VideoBufferHook(ost, frame);
                if (!ost.frame_aspect_set)
                    ost.enc_ctx->sample_aspect_ratio = frame->sample_aspect_ratio;
                DoVideoOut(of, ost, frame);
            } else {
                // When the encoder cannot change parameters and the channel count differs, the
                // frame is dropped and this stream is not reaped further in this call.
                if (!ost.amr && !(ost.enc->capabilities & AV_CODEC_CAP_PARAM_CHANGE) &&
                    ost.enc_ctx->ch_layout.nb_channels != frame->ch_layout.nb_channels) {
                    av_frame_unref(frame);
                    break;
                }
                if (converter.OnAudioBuffer && frame->data[0]) {
                    // Byte count given to the handler: channels times samples times bytes per
                    // sample, taken from plane 0.
                    int size = frame->ch_layout.nb_channels * frame->nb_samples *
                               av_get_bytes_per_sample(AVSampleFormat(frame->format));
                    converter.OnAudioBuffer(&converter, frame->data[0], size);
                }
                DoAudioOut(of, ost, frame);
            }
            av_frame_unref(frame);
        }
    }
    return 0;
}

void Engine::VideoBufferHook(OutputStream& ost, AVFrame* frame)
{
    int w = frame->width, h = frame->height;
    // Conversion contexts and the BGRA buffer are rebuilt only when the size or format changes, or
    // when the earlier context failed.
    if (w != ost.bgra_width || h != ost.bgra_height || frame->format != ost.bgra_src_fmt || !ost.to_bgra) {
        ost.bgra_width = w;
        ost.bgra_height = h;
        ost.bgra_src_fmt = frame->format;
        ost.bgra.assign(BgraBufferSize(w, h), 0);
        ost.to_bgra.reset(sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                         nullptr, nullptr, nullptr));
        ost.from_bgra.reset(sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AVPixelFormat(frame->format), SWS_BICUBIC,
                                           nullptr, nullptr, nullptr));
    }
    if (!ost.to_bgra || !ost.from_bgra)
        return;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // Points each of up to three planes at its last row with a negative stride, so both
    // conversions flip the picture vertically. Chroma heights are rounded up by the format's
    // subsampling.
    auto bottomUp = [&](uint8_t* data[4], int lines[4]) {
        for (int p = 0; p < 4; p++) {
            data[p] = nullptr;
            lines[p] = 0;
        }
        for (int p = 0; p < 3 && frame->data[p]; p++) {
            int ph = (p == 0 || !desc) ? h : AV_CEIL_RSHIFT(h, desc->log2_chroma_h);
            data[p] = frame->data[p] + ptrdiff_t(frame->linesize[p]) * (ph - 1);
            lines[p] = -frame->linesize[p];
        }
    };
    uint8_t* src[4];
    int srcStride[4];
    bottomUp(src, srcStride);
    uint8_t* dst[4] = {ost.bgra.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 4, 0, 0, 0};
    sws_scale(ost.to_bgra.get(), src, srcStride, 0, h, dst, dstStride);
    double ts = VideoFrameTime(ost);
    bool modified = false;
    TAVBitmap bitmap(ost.bgra.data(), w, h);
    converter.DoVideoBuffer(bitmap, ts, modified);
    // The frame is converted back only when the handler says it changed the bitmap. It is made
    // writable first because its buffers may be shared.
    if (modified) {
        if (av_frame_make_writable(frame) < 0)
            Fail("cannot allocate memory for frame");
        uint8_t* back[4];
        int backStride[4];
        bottomUp(back, backStride);
        const uint8_t* bsrc[4] = {ost.bgra.data(), nullptr, nullptr, nullptr};
        sws_scale(ost.from_bgra.get(), bsrc, dstStride, 0, h, back, backStride);
    }
}

}  // namespace avconv
