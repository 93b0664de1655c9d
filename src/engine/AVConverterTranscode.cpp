// SPDX-License-Identifier: GPL-3.0-or-later
// The transcoding loop: choosing the next output, reading, decoding, filtering, encoding, writing.
#include "engine/AVConverterEngine.h"
#include "engine/AVMutex.h"
#include "engine/AmrNbEncoder.h"
#include "engine/LiveMuxer.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace avconv {

namespace {

// How many undecodable units a stream may start with before it counts as broken.
constexpr int kMaxLeadingDecodeErrors = 8;
int64_t MidPred(int64_t a, int64_t b, int64_t c)
{
    if (a > b)
        std::swap(a, b);
    return std::max(a, std::min(b, c));
}
constexpr double kDtsDeltaThreshold = 10;  // seconds
}  // namespace

// ---------------------------------------------------------------- output side

InputStream* Engine::SyncStream(OutputStream& ost)
{
    int idx = ost.sync_ist >= 0 ? ost.sync_ist : ost.source_index;
    return idx >= 0 ? s.input_streams[size_t(idx)].get() : nullptr;
}

double Engine::OutputStreamTime(OutputStream& ost)
{
    if (ost.last_mux_dts == AV_NOPTS_VALUE)
        return 0;
    return double(ost.last_mux_dts) * av_q2d(ost.st->time_base);
}

void Engine::CloseOutputStream(OutputStream& ost)
{
    ost.finished |= ENCODER_FINISHED;
}

void Engine::FinishOutputStream(OutputStream& ost)
{
    OutputFile& of = *s.output_files[size_t(ost.file_index)];
    ost.finished = ENCODER_FINISHED | MUXER_FINISHED;
    (void)of;
}

bool Engine::CheckRecordingTime(OutputStream& ost)
{
    OutputFile& of = *s.output_files[size_t(ost.file_index)];
    if (of.recording_time != INT64_MAX &&
        av_compare_ts(ost.sync_opts, ost.enc_ctx->time_base, of.recording_time, AV_TIME_BASE_Q) >= 0) {
        CloseOutputStream(ost);
        return false;
    }
    return true;
}

void Engine::WritePacket(OutputFile& of, AVPacket* pkt, OutputStream& ost)
{
    AVStream* st = ost.st;
    if (!ost.extradata_copied) {
        ost.extradata_copied = true;
        if (ost.encoding_needed && !st->codecpar->extradata_size && ost.enc_ctx->extradata_size > 0) {
            st->codecpar->extradata =
                static_cast<uint8_t*>(av_mallocz(size_t(ost.enc_ctx->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (st->codecpar->extradata) {
                std::memcpy(st->codecpar->extradata, ost.enc_ctx->extradata, size_t(ost.enc_ctx->extradata_size));
                st->codecpar->extradata_size = ost.enc_ctx->extradata_size;
            }
        }
    }
    if ((st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ost.vsync_method == VSYNC_DROP) ||
        (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && o.AudioOptions().AudioSyncMethod < 0))
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;
    if (!(st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ost.encoding_needed)) {
        if (ost.frame_number >= ost.max_frames) {
            av_packet_unref(pkt);
            return;
        }
        ost.frame_number++;
    }
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ost.frame_rate.num && ost.is_cfr && ost.encoding_needed)
        pkt->duration = av_rescale_q(1, av_inv_q(ost.frame_rate), ost.mux_timebase);

    TAVMutexLock lock;
    av_packet_rescale_ts(pkt, ost.mux_timebase, st->time_base);
    AVFormatContext* os = of.ctx;
    if (!(os->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
            pkt->pts = pkt->dts = pkt->pts + pkt->dts + ost.last_mux_dts + 1 -
                                  std::min({pkt->pts, pkt->dts, ost.last_mux_dts + 1}) -
                                  std::max({pkt->pts, pkt->dts, ost.last_mux_dts + 1});
        }
        AVMediaType t = st->codecpar->codec_type;
        if ((t == AVMEDIA_TYPE_AUDIO || t == AVMEDIA_TYPE_VIDEO || t == AVMEDIA_TYPE_SUBTITLE) &&
            pkt->dts != AV_NOPTS_VALUE && ost.last_mux_dts != AV_NOPTS_VALUE) {
            int64_t max = ost.last_mux_dts + !(os->oformat->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                if (pkt->pts >= pkt->dts)
                    pkt->pts = std::max(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    ost.last_mux_dts = pkt->dts;
    ost.packets_written++;
    ost.bytes_written += pkt->size;
    pkt->stream_index = ost.index;
    if (of.is_live) {
        bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        av_packet_rescale_ts(pkt, st->time_base, AV_TIME_BASE_Q);
        TLiveMuxer::Instance().AddPacket(video, pkt);
        av_packet_unref(pkt);
        return;
    }
    int ret = av_interleaved_write_frame(os, pkt);
    if (ret < 0) {
        av_packet_unref(pkt);
        Fail("av_interleaved_write_frame() ");
    }
}

void Engine::OutputPacket(OutputFile& of, AVPacket* pkt, OutputStream& ost, bool eof)
{
    if (ost.bsf_ctx) {
        int ret;
        {
            TAVMutexLock lock;
            ret = av_bsf_send_packet(ost.bsf_ctx, eof ? nullptr : pkt);
        }
        if (ret < 0)
            Fail("error create bitstreamfilter");
        while (true) {
            {
                TAVMutexLock lock;
                ret = av_bsf_receive_packet(ost.bsf_ctx, pkt);
            }
            if (ret < 0)
                break;
            WritePacket(of, pkt, ost);
        }
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
            Fail("error create bitstreamfilter");
    } else if (!eof) {
        WritePacket(of, pkt, ost);
    }
}

void Engine::VideoStats(OutputStream& ost, const AVPacket* pkt)
{
    if (!c.OnVideoStats || !pkt->size)
        return;
    AVCodecContext* enc = ost.enc_ctx;
    double ti1 = double(ost.sync_opts) * av_q2d(enc->time_base);
    if (ti1 < 0.01)
        ti1 = 0.01;
    double bitrate = (pkt->size * 8) / av_q2d(enc->time_base) / 1000.0;
    double avg = double(c.FVideoSize) * 8 / ti1 / 1000.0;
    c.OnVideoStats(&c, enc->width, enc->height, bitrate, avg, int(ost.frame_number), ti1);
}

int Engine::EncodeAmr(OutputFile& of, OutputStream& ost, AVFrame* frame)
{
    if (!frame)
        return AVERROR_EOF;
    const int16_t* samples = reinterpret_cast<const int16_t*>(frame->data[0]);
    int done = 0;
    int64_t pts = frame->pts;
    do {
        int n = std::min(frame->nb_samples - done, TAmrNbEncoder::FrameSamples);
        std::vector<uint8_t> bytes = ost.amr->Encode(samples + done, n);
        if (bytes.empty())
            Fail("Audio encoding failed");
        AVPacket* pkt = ost.pkt;
        av_packet_unref(pkt);
        if (av_new_packet(pkt, int(bytes.size())) < 0)
            Fail("Audio encoding failed");
        std::memcpy(pkt->data, bytes.data(), bytes.size());
        pkt->pts = pkt->dts = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pts + done;
        pkt->duration = TAmrNbEncoder::FrameSamples;
        pkt->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(pkt, ost.enc_ctx->time_base, ost.mux_timebase);
        OutputPacket(of, pkt, ost, false);
        done += TAmrNbEncoder::FrameSamples;
    } while (done < frame->nb_samples);
    return 0;
}

int Engine::EncodeFrame(OutputFile& of, OutputStream& ost, AVFrame* frame)
{
    AVCodecContext* enc = ost.enc_ctx;
    if (ost.amr)
        return EncodeAmr(of, ost, frame);
    bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
    const char* failMsg = frame ? (video ? "Video encoding failed" : "Audio encoding failed") : "encoding failed";
    int ret;
    {
        std::unique_ptr<TAVMutexLock> lock(video ? new TAVMutexLock : nullptr);
        ret = avcodec_send_frame(enc, frame);
    }
    if (ret < 0 && !(ret == AVERROR_EOF && !frame))
        Fail(failMsg);
    AVPacket* pkt = ost.pkt;
    while (true) {
        {
            std::unique_ptr<TAVMutexLock> lock(video ? new TAVMutexLock : nullptr);
            ret = avcodec_receive_packet(enc, pkt);
        }
        if ((ret >= 0 || ret == AVERROR_EOF) && ost.logfile && enc->stats_out)
            std::fputs(enc->stats_out, ost.logfile);
        if (ret == AVERROR(EAGAIN))
            return 0;
        if (ret == AVERROR_EOF) {
            OutputPacket(of, pkt, ost, true);
            return ret;
        }
        if (ret < 0)
            Fail(failMsg);
        if (pkt->pts == AV_NOPTS_VALUE && frame && !enc->has_b_frames)
            pkt->pts = frame->pts;
        av_packet_rescale_ts(pkt, enc->time_base, ost.mux_timebase);
        if (video)
            c.FVideoSize += pkt->size;
        else if (!frame)
            s.audio_size += pkt->size;
        if (video)
            VideoStats(ost, pkt);
        OutputPacket(of, pkt, ost, false);
    }
}

double Engine::AdjustFramePts(OutputFile& of, OutputStream& ost, AVFrame* frame)
{
    double float_pts = double(AV_NOPTS_VALUE);
    if (!frame || frame->pts == AV_NOPTS_VALUE || !ost.filter || !ost.filter->filter)
        return float_pts;
    AVCodecContext* enc = ost.enc_ctx;
    AVRational filter_tb = av_buffersink_get_time_base(ost.filter->filter);
    AVRational tb = enc->time_base;
    int extra_bits = std::clamp(int(29 - std::log2(double(tb.den))), 0, 16);
    tb.den <<= extra_bits;
    int64_t start_time = of.start_time;
    float_pts = double(av_rescale_q(frame->pts, filter_tb, tb) - av_rescale_q(start_time, AV_TIME_BASE_Q, tb));
    float_pts /= double(1 << extra_bits);
    float_pts += (float_pts > 0 ? 1 : float_pts < 0 ? -1 : 0) * 1.0 / (1 << 17);
    frame->pts =
        av_rescale_q(frame->pts, filter_tb, enc->time_base) - av_rescale_q(start_time, AV_TIME_BASE_Q, enc->time_base);
    return float_pts;
}

void Engine::DoVideoOut(OutputFile& of, OutputStream& ost, AVFrame* next_picture)
{
    AVCodecContext* enc = ost.enc_ctx;
    InputStream* ist = ost.source_index >= 0 ? s.input_streams[size_t(ost.source_index)].get() : nullptr;
    double sync_ipts = AdjustFramePts(of, ost, next_picture);
    double duration = 0;
    AVRational frame_rate = av_buffersink_get_frame_rate(ost.filter->filter);
    if (frame_rate.num > 0 && frame_rate.den > 0)
        duration = 1 / (av_q2d(frame_rate) * av_q2d(enc->time_base));
    if (ist && ist->st->start_time != AV_NOPTS_VALUE && ist->first_dts != AV_NOPTS_VALUE && ost.frame_rate.num)
        duration = std::min(duration, 1 / (av_q2d(ost.frame_rate) * av_q2d(enc->time_base)));
    if (o.FilterOptions().VideoFilters.empty() && o.FilterOptions().AudioFilters.empty() && next_picture && ist) {
        long d = std::lrint(double(next_picture->pkt_duration) * av_q2d(ist->st->time_base) / av_q2d(enc->time_base));
        if (d > 0)
            duration = double(d);
    }
    int64_t nb_frames, nb0_frames;
    if (!next_picture) {
        nb0_frames = nb_frames = MidPred(ost.last_nb0_frames[0], ost.last_nb0_frames[1], ost.last_nb0_frames[2]);
    } else {
        double delta0 = sync_ipts - double(ost.sync_opts);
        double delta = delta0 + duration;
        nb0_frames = 0;
        nb_frames = 1;
        if (delta0 < 0 && delta > 0 && ost.vsync_method != VSYNC_PASSTHROUGH && ost.vsync_method != VSYNC_DROP) {
            sync_ipts = double(ost.sync_opts);
            duration += delta0;
            delta0 = 0;
        }
        switch (ost.vsync_method) {
        case VSYNC_VSCFR:
            if (ost.frame_number == 0 && delta0 >= 0.5) {
                delta = duration;
                delta0 = 0;
                ost.sync_opts = std::llrint(sync_ipts);
            }
            [[fallthrough]];
        case VSYNC_CFR:
            if (delta < -1.1)
                nb_frames = 0;
            else if (delta > 1.1) {
                nb_frames = std::llrint(delta);
                if (delta0 > 1.1)
                    nb0_frames = std::llrint(delta0 - 0.6);
            }
            break;
        case VSYNC_VFR:
            if (delta <= -0.6)
                nb_frames = 0;
            else if (delta > 0.6)
                ost.sync_opts = std::llrint(sync_ipts);
            break;
        case VSYNC_DROP:
        case VSYNC_PASSTHROUGH:
        default:
            ost.sync_opts = std::llrint(sync_ipts);
            break;
        }
    }
    nb_frames = std::min(nb_frames, ost.video_max_frames - ost.frame_number);
    if (nb_frames < 0)
        nb_frames = 0;
    nb0_frames = std::min(nb0_frames, nb_frames);
    std::memmove(ost.last_nb0_frames + 1, ost.last_nb0_frames, sizeof(ost.last_nb0_frames[0]) * 2);
    ost.last_nb0_frames[0] = nb0_frames;
    if (nb_frames > 3240000)
        return;  // frame duplication too large: skipped
    ost.last_dropped = nb_frames == nb0_frames && next_picture;

    for (int64_t i = 0; i < nb_frames; i++) {
        AVFrame* in_picture = (i < nb0_frames && ost.last_frame->buf[0]) ? ost.last_frame : next_picture;
        if (!in_picture)
            return;
        in_picture->pts = ost.sync_opts;
        if (!CheckRecordingTime(ost))
            return;
        in_picture->quality = enc->global_quality;
        in_picture->pict_type = AV_PICTURE_TYPE_NONE;
        if (ost.top_field_first >= 0 && (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)))
            in_picture->top_field_first = ost.top_field_first;
        EncodeFrame(of, ost, in_picture);
        ost.sync_opts++;
        ost.frame_number++;
    }
    av_frame_unref(ost.last_frame);
    if (next_picture)
        av_frame_move_ref(ost.last_frame, next_picture);
}

void Engine::DoAudioOut(OutputFile& of, OutputStream& ost, AVFrame* frame)
{
    AdjustFramePts(of, ost, frame);
    if (!CheckRecordingTime(ost))
        return;
    // Audio decoded from before the seek point (it ends before the output's start) is not encoded.
    if (frame->pts != AV_NOPTS_VALUE && o.AudioOptions().AudioSyncMethod >= 0 && frame->pts + frame->nb_samples <= 0)
        return;
    if (frame->pts == AV_NOPTS_VALUE || o.AudioOptions().AudioSyncMethod < 0)
        frame->pts = ost.sync_opts;
    ost.sync_opts = frame->pts + frame->nb_samples;
    EncodeFrame(of, ost, frame);
}

void Engine::DoSubtitleOut(OutputFile& of, OutputStream& ost, AVSubtitle* sub)
{
    if (sub->pts == AV_NOPTS_VALUE)
        Fail("Subtitle packets must have a pts");
    const int max_size = 1024 * 1024;
    if (!s.subtitle_out) {
        s.subtitle_out = static_cast<uint8_t*>(av_malloc(max_size));
        if (!s.subtitle_out)
            Fail("Failed to allocate subtitle_out");
    }
    AVCodecContext* enc = ost.enc_ctx;
    int nb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    int64_t pts = sub->pts - of.start_time;
    for (int i = 0; i < nb; i++) {
        unsigned save_num_rects = sub->num_rects;
        ost.sync_opts = av_rescale_q(pts, AV_TIME_BASE_Q, enc->time_base);
        if (!CheckRecordingTime(ost))
            return;
        sub->pts = pts + av_rescale_q(sub->start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
        sub->end_display_time -= sub->start_display_time;
        sub->start_display_time = 0;
        if (i == 1)
            sub->num_rects = 0;
        int size;
        AVPacket* pkt = ost.pkt;
        {
            TAVMutexLock lock;
            size = avcodec_encode_subtitle(enc, s.subtitle_out, max_size, sub);
            av_packet_unref(pkt);
        }
        if (i == 1)
            sub->num_rects = save_num_rects;
        if (size < 0)
            Fail("Subtitle encoding failed");
        pkt->data = s.subtitle_out;
        pkt->size = size;
        pkt->pts = av_rescale_q(sub->pts, AV_TIME_BASE_Q, ost.mux_timebase);
        pkt->duration = av_rescale_q(sub->end_display_time, AVRational{1, 1000}, ost.mux_timebase);
        if (enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
            if (i == 0)
                pkt->pts += av_rescale_q(sub->start_display_time, AVRational{1, 1000}, ost.mux_timebase);
            else
                pkt->pts += av_rescale_q(sub->end_display_time, AVRational{1, 1000}, ost.mux_timebase);
        }
        pkt->dts = pkt->pts;
        OutputPacket(of, pkt, ost, false);
        pkt->data = nullptr;
        pkt->size = 0;
    }
}

void Engine::VideoBufferHook(OutputStream& ost, AVFrame* frame)
{
    int w = frame->width, h = frame->height;
    if (w != ost.bgra_width || h != ost.bgra_height || frame->format != ost.bgra_src_fmt || !ost.to_bgra) {
        sws_freeContext(ost.to_bgra);
        sws_freeContext(ost.from_bgra);
        ost.to_bgra = ost.from_bgra = nullptr;
        ost.bgra_width = w;
        ost.bgra_height = h;
        ost.bgra_src_fmt = frame->format;
        ost.bgra.assign(size_t(w) * size_t(h) * 4, 0);
        ost.to_bgra = sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
        ost.from_bgra = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AVPixelFormat(frame->format), SWS_BICUBIC, nullptr,
                                       nullptr, nullptr);
    }
    if (!ost.to_bgra || !ost.from_bgra)
        return;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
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
    sws_scale(ost.to_bgra, src, srcStride, 0, h, dst, dstStride);
    InputStream* sist = SyncStream(ost);
    double ts = sist && sist->pts != AV_NOPTS_VALUE ? double(sist->pts) / AV_TIME_BASE : OutputStreamTime(ost);
    bool modified = false;
    TAVBitmap bitmap(ost.bgra.data(), w, h);
    c.DoVideoBuffer(bitmap, ts, modified);
    if (modified) {
        if (av_frame_make_writable(frame) < 0)
            Fail("cannot allocate memory for frame");
        uint8_t* back[4];
        int backStride[4];
        bottomUp(back, backStride);
        const uint8_t* bsrc[4] = {ost.bgra.data(), nullptr, nullptr, nullptr};
        sws_scale(ost.from_bgra, bsrc, dstStride, 0, h, back, backStride);
    }
}

int Engine::ReapFilters(bool flush)
{
    for (auto& op : s.output_streams) {
        OutputStream& ost = *op;
        if (!ost.filter || !ost.filter->graph->graph || !ost.filter->filter)
            continue;
        OutputFile& of = *s.output_files[size_t(ost.file_index)];
        AVFilterContext* filter = ost.filter->filter;
        AVFrame* frame = ost.filtered_frame;
        while (true) {
            int ret = av_buffersink_get_frame_flags(filter, frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
            if (ret < 0) {
                if (flush && ret == AVERROR_EOF && av_buffersink_get_type(filter) == AVMEDIA_TYPE_VIDEO)
                    DoVideoOut(of, ost, nullptr);
                break;
            }
            if (ost.finished) {
                av_frame_unref(frame);
                continue;
            }
            if (av_buffersink_get_type(filter) == AVMEDIA_TYPE_VIDEO) {
                if (c.OnVideoBuffer)
                    VideoBufferHook(ost, frame);
                if (!ost.frame_aspect_set)
                    ost.enc_ctx->sample_aspect_ratio = frame->sample_aspect_ratio;
                DoVideoOut(of, ost, frame);
            } else {
                if (!ost.amr && !(ost.enc->capabilities & AV_CODEC_CAP_PARAM_CHANGE) &&
                    ost.enc_ctx->ch_layout.nb_channels != frame->ch_layout.nb_channels) {
                    av_frame_unref(frame);
                    break;
                }
                if (c.OnAudioBuffer && frame->data[0]) {
                    int size = frame->ch_layout.nb_channels * frame->nb_samples *
                               av_get_bytes_per_sample(AVSampleFormat(frame->format));
                    c.OnAudioBuffer(&c, frame->data[0], size);
                }
                DoAudioOut(of, ost, frame);
            }
            av_frame_unref(frame);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- input side

int Engine::IfilterSendFrame(InputFilter& ifilter, AVFrame* frame)
{
    InputStream& ist = *ifilter.ist;
    bool need_reinit = false;
    if (ist.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (frame->width != ist.resample_width || frame->height != ist.resample_height ||
            frame->format != ist.resample_pix_fmt) {
            ist.resample_width = frame->width;
            ist.resample_height = frame->height;
            ist.resample_pix_fmt = frame->format;
            need_reinit = true;
        }
    } else if (ist.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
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
            if (ConfigureFilterGraph(*f->graph) < 0)
                Fail("Error reinitializing filters");
    }
    int ret = av_buffersrc_add_frame_flags(ifilter.filter, frame, AV_BUFFERSRC_FLAG_PUSH);
    if (ret < 0 && ret != AVERROR_EOF)
        Fail("Failed to inject frame into filter network");
    return 0;
}

int Engine::SendFrameToFilters(InputStream& ist, AVFrame* decoded)
{
    if (ist.filters.empty())
        return 0;
    // A change of parameters reconfigures every graph of the stream once, before sending.
    for (size_t i = 0; i < ist.filters.size(); i++) {
        if (i + 1 < ist.filters.size()) {
            AVFrame* copy = av_frame_clone(decoded);
            if (!copy)
                Fail("cannot allocate memory for frame");
            IfilterSendFrame(*ist.filters[i], copy);
            av_frame_free(&copy);
        } else {
            IfilterSendFrame(*ist.filters[i], decoded);
        }
    }
    return 0;
}

int Engine::SendFilterEof(InputStream& ist)
{
    for (InputFilter* f : ist.filters) {
        if (!f->filter)
            continue;
        AVRational tb = f->filter->outputs[0]->time_base;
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

int Engine::Decode(AVCodecContext* avctx, AVFrame* frame, bool& gotFrame, AVPacket* pkt)
{
    gotFrame = false;
    if (pkt) {
        int ret = avcodec_send_packet(avctx, pkt);
        if (ret < 0 && ret != AVERROR_EOF)
            return ret;
    }
    int ret = avcodec_receive_frame(avctx, frame);
    if (ret < 0 && ret != AVERROR(EAGAIN))
        return ret;
    if (ret >= 0)
        gotFrame = true;
    return 0;
}

int Engine::DecodeAudio(InputStream& ist, AVPacket* pkt, bool& gotOutput, bool& decodeFailed)
{
    AVFrame* decoded = ist.decoded_frame;
    AVCodecContext* avctx = ist.dec_ctx;
    int ret = Decode(avctx, decoded, gotOutput, pkt);
    if (ret < 0)
        decodeFailed = true;
    if (ret >= 0 && avctx->sample_rate <= 0)
        ret = AVERROR_INVALIDDATA;
    if (!gotOutput || ret < 0)
        return ret;
    ist.next_pts += (int64_t(AV_TIME_BASE) * decoded->nb_samples) / avctx->sample_rate;
    ist.next_dts += (int64_t(AV_TIME_BASE) * decoded->nb_samples) / avctx->sample_rate;
    AVRational tb;
    if (decoded->pts != AV_NOPTS_VALUE) {
        tb = ist.st->time_base;
    } else if (pkt && pkt->pts != AV_NOPTS_VALUE) {
        decoded->pts = pkt->pts;
        tb = ist.st->time_base;
    } else {
        decoded->pts = ist.dts;
        tb = AV_TIME_BASE_Q;
    }
    if (pkt && pkt->duration && ist.prev_pkt_pts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE &&
        pkt->pts - ist.prev_pkt_pts > pkt->duration)
        ist.filter_in_rescale_delta_last = AV_NOPTS_VALUE;
    if (pkt)
        ist.prev_pkt_pts = pkt->pts;
    if (decoded->pts != AV_NOPTS_VALUE)
        decoded->pts = av_rescale_delta(tb, decoded->pts, AVRational{1, avctx->sample_rate}, decoded->nb_samples,
                                        &ist.filter_in_rescale_delta_last, AVRational{1, avctx->sample_rate});
    int err = SendFrameToFilters(ist, decoded);
    av_frame_unref(decoded);
    return err < 0 ? err : ret;
}

int Engine::DecodeVideo(InputStream& ist, AVPacket* pkt, bool& gotOutput, int64_t& durationPts, bool eof,
                        bool& decodeFailed)
{
    AVFrame* decoded = ist.decoded_frame;
    if (!eof && pkt && pkt->size == 0)
        return 0;
    int64_t dts = AV_NOPTS_VALUE;
    if (ist.dts != AV_NOPTS_VALUE)
        dts = av_rescale_q(ist.dts, AV_TIME_BASE_Q, ist.st->time_base);
    if (pkt)
        pkt->dts = dts;
    if (eof)
        ist.dts_buffer.push_back(dts);
    int ret = Decode(ist.dec_ctx, decoded, gotOutput, pkt);
    if (ret < 0)
        decodeFailed = true;
    if (ist.st->codecpar->video_delay < ist.dec_ctx->has_b_frames && ist.dec_ctx->codec_id == AV_CODEC_ID_H264)
        ist.st->codecpar->video_delay = ist.dec_ctx->has_b_frames;
    if (!gotOutput || ret < 0)
        return ret;
    int64_t best = decoded->best_effort_timestamp;
    durationPts = decoded->pkt_duration;
    if (ist.framerate.num)
        best = ist.cfr_next_pts++;
    if (eof && best == AV_NOPTS_VALUE && !ist.dts_buffer.empty()) {
        best = ist.dts_buffer.front();
        ist.dts_buffer.erase(ist.dts_buffer.begin());
    }
    if (best != AV_NOPTS_VALUE) {
        decoded->pts = best;
        int64_t ts = av_rescale_q(best, ist.st->time_base, AV_TIME_BASE_Q);
        if (ts != AV_NOPTS_VALUE)
            ist.next_pts = ist.pts = ts;
    }
    if (ist.st->sample_aspect_ratio.num)
        decoded->sample_aspect_ratio = ist.st->sample_aspect_ratio;
    int err = SendFrameToFilters(ist, decoded);
    av_frame_unref(decoded);
    return err < 0 ? err : ret;
}

int Engine::TranscodeSubtitles(InputStream& ist, AVPacket* pkt, bool& gotOutput, bool& decodeFailed)
{
    AVSubtitle subtitle{};
    int got = 0;
    int ret = avcodec_decode_subtitle2(ist.dec_ctx, &subtitle, &got, pkt);
    gotOutput = got != 0;
    if (ret < 0) {
        decodeFailed = true;
        return ret;
    }
    if (!got || !pkt || pkt->size == 0) {
        if (got)
            avsubtitle_free(&subtitle);
        return ret;
    }
    if (subtitle.num_rects == 0) {
        avsubtitle_free(&subtitle);
        return ret;
    }
    int idx = -1;
    for (size_t k = 0; k < s.input_streams.size(); k++)
        if (s.input_streams[k].get() == &ist)
            idx = int(k);
    try {
        for (auto& op : s.output_streams) {
            OutputStream& ost = *op;
            if (ost.source_index != idx || !ost.encoding_needed || ost.enc_ctx->codec_type != AVMEDIA_TYPE_SUBTITLE)
                continue;
            DoSubtitleOut(*s.output_files[size_t(ost.file_index)], ost, &subtitle);
        }
    } catch (...) {
        avsubtitle_free(&subtitle);
        throw;
    }
    avsubtitle_free(&subtitle);
    return ret;
}

bool Engine::CheckOutputConstraints(InputStream& ist, OutputStream& ost)
{
    OutputFile& of = *s.output_files[size_t(ost.file_index)];
    int ist_index = s.input_files[size_t(ist.file_index)]->ist_index + ist.st->index;
    if (ost.source_index != ist_index)
        return false;
    if (ost.finished & MUXER_FINISHED)
        return false;
    if (ist.pts < of.start_time)
        return false;
    return true;
}

void Engine::DoStreamCopy(InputStream& ist, OutputStream& ost, const AVPacket* pkt)
{
    OutputFile& of = *s.output_files[size_t(ost.file_index)];
    InputFile& f = *s.input_files[size_t(ist.file_index)];
    int64_t start_time = of.start_time;
    int64_t ost_tb_start_time = av_rescale_q(start_time, AV_TIME_BASE_Q, ost.mux_timebase);
    AVPacket* opkt = ost.pkt;
    av_packet_unref(opkt);
    if (!pkt) {
        OutputPacket(of, opkt, ost, true);
        return;
    }
    if (!ost.streamcopy_started && !(pkt->flags & AV_PKT_FLAG_KEY))
        return;
    if (!ost.streamcopy_started) {
        if (pkt->pts == AV_NOPTS_VALUE ? ist.pts < start_time
                                       : pkt->pts < av_rescale_q(start_time, AV_TIME_BASE_Q, ist.st->time_base))
            return;
    }
    if (of.recording_time != INT64_MAX && ist.pts >= of.recording_time + start_time) {
        CloseOutputStream(ost);
        return;
    }
    if (f.recording_time != INT64_MAX && ist.pts >= f.recording_time) {
        CloseOutputStream(ost);
        return;
    }
    if (av_packet_ref(opkt, pkt) < 0)
        Fail("Can not alloc buffer");
    if (pkt->pts != AV_NOPTS_VALUE)
        opkt->pts = av_rescale_q(pkt->pts, ist.st->time_base, ost.mux_timebase) - ost_tb_start_time;
    if (pkt->dts == AV_NOPTS_VALUE) {
        opkt->dts = av_rescale_q(ist.dts, AV_TIME_BASE_Q, ost.mux_timebase);
    } else if (ost.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        int duration = av_get_audio_frame_duration(ist.dec_ctx, pkt->size);
        if (!duration)
            duration = ist.dec_ctx->frame_size;
        opkt->dts = av_rescale_delta(ist.st->time_base, pkt->dts,
                                     AVRational{1, ist.dec_ctx->sample_rate ? ist.dec_ctx->sample_rate : 1}, duration,
                                     &ist.filter_in_rescale_delta_last, ost.mux_timebase);
        opkt->pts = opkt->dts - ost_tb_start_time;
    } else {
        opkt->dts = av_rescale_q(pkt->dts, ist.st->time_base, ost.mux_timebase);
    }
    opkt->dts -= ost_tb_start_time;
    opkt->duration = av_rescale_q(pkt->duration, ist.st->time_base, ost.mux_timebase);
    ost.sync_opts += opkt->duration;
    if (ost.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        c.FVideoSize += opkt->size;
        if (c.OnVideoStats && opkt->size) {
            double ti1 = std::max(0.01, double(ist.pts) / AV_TIME_BASE);
            c.OnVideoStats(&c, ost.st->codecpar->width, ost.st->codecpar->height,
                           opkt->size * 8 /
                               std::max(1e-9, av_q2d(ost.mux_timebase) * std::max<int64_t>(1, opkt->duration)) / 1000.0,
                           double(c.FVideoSize) * 8 / ti1 / 1000.0, int(ost.frame_number), ti1);
        }
    }
    OutputPacket(of, opkt, ost, false);
    ost.streamcopy_started = true;
}

int Engine::ProcessInputPacket(InputStream& ist, const AVPacket* pkt, bool noEof)
{
    int ret = 0;
    bool repeating = false, eof_reached = false;
    AVPacket* avpkt = ist.pkt;
    if (!ist.saw_first_ts) {
        ist.first_dts = ist.dts =
            ist.st->avg_frame_rate.num
                ? int64_t(-ist.dec_ctx->has_b_frames * AV_TIME_BASE / av_q2d(ist.st->avg_frame_rate))
                : 0;
        ist.pts = 0;
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist.decoding_needed) {
            ist.first_dts = ist.dts += av_rescale_q(pkt->pts, ist.st->time_base, AV_TIME_BASE_Q);
            ist.pts = ist.dts;
        }
        ist.saw_first_ts = true;
    }
    if (ist.next_dts == AV_NOPTS_VALUE)
        ist.next_dts = ist.dts;
    if (ist.next_pts == AV_NOPTS_VALUE)
        ist.next_pts = ist.pts;
    if (pkt) {
        av_packet_unref(avpkt);
        if ((ret = av_packet_ref(avpkt, pkt)) < 0)
            return ret;
    }
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist.next_dts = ist.dts = av_rescale_q(pkt->dts, ist.st->time_base, AV_TIME_BASE_Q);
        if (ist.dec_ctx->codec_type != AVMEDIA_TYPE_VIDEO || !ist.decoding_needed)
            ist.next_pts = ist.pts = ist.dts;
    }
    while (ist.decoding_needed) {
        int64_t duration_dts = 0, duration_pts = 0;
        bool got_output = false, decode_failed = false;
        ist.pts = ist.next_pts;
        ist.dts = ist.next_dts;
        switch (ist.dec_ctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            ret = DecodeAudio(ist, repeating ? nullptr : avpkt, got_output, decode_failed);
            av_packet_unref(avpkt);
            break;
        case AVMEDIA_TYPE_VIDEO:
            ret = DecodeVideo(ist, repeating ? nullptr : avpkt, got_output, duration_pts, !pkt, decode_failed);
            if (!repeating || !pkt || got_output) {
                if (pkt && pkt->duration) {
                    duration_dts = av_rescale_q(pkt->duration, ist.st->time_base, AV_TIME_BASE_Q);
                } else if (ist.dec_ctx->framerate.num != 0 && ist.dec_ctx->framerate.den != 0) {
                    AVCodecParserContext* parser = av_stream_get_parser(ist.st);
                    int ticks = parser ? parser->repeat_pict + 1 : ist.dec_ctx->ticks_per_frame;
                    duration_dts = (int64_t(AV_TIME_BASE) * ist.dec_ctx->framerate.den * ticks) /
                                   ist.dec_ctx->framerate.num / ist.dec_ctx->ticks_per_frame;
                }
                if (ist.dts != AV_NOPTS_VALUE && duration_dts)
                    ist.next_dts += duration_dts;
                else
                    ist.next_dts = AV_NOPTS_VALUE;
            }
            if (got_output) {
                if (duration_pts > 0)
                    ist.next_pts += av_rescale_q(duration_pts, ist.st->time_base, AV_TIME_BASE_Q);
                else
                    ist.next_pts += duration_dts;
            }
            av_packet_unref(avpkt);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (repeating)
                break;
            ret = TranscodeSubtitles(ist, avpkt, got_output, decode_failed);
            if (!pkt && ret >= 0)
                ret = AVERROR_EOF;
            av_packet_unref(avpkt);
            break;
        default:
            return -1;
        }
        if (ret == AVERROR_EOF) {
            eof_reached = true;
            break;
        }
        if (ret < 0) {
            // Errors are fatal once the stream has decoded; a few at its very start are skipped.
            if (decode_failed && (ist.got_output || ++ist.leading_decode_errors > kMaxLeadingDecodeErrors))
                Fail("Error while decoding stream");
            break;
        }
        if (got_output)
            ist.got_output = true;
        if (!got_output)
            break;
        if (!pkt)
            break;
        repeating = true;
    }
    if (!pkt && ist.decoding_needed && eof_reached && !noEof) {
        if (SendFilterEof(ist) < 0)
            Fail("Error marking filters as finished");
    }
    if (!ist.decoding_needed && pkt) {
        ist.dts = ist.next_dts;
        switch (ist.dec_ctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            if (ist.dec_ctx->sample_rate)
                ist.next_dts += (int64_t(AV_TIME_BASE) * ist.dec_ctx->frame_size) / ist.dec_ctx->sample_rate;
            else
                ist.next_dts += av_rescale_q(pkt->duration, ist.st->time_base, AV_TIME_BASE_Q);
            break;
        case AVMEDIA_TYPE_VIDEO:
            if (ist.framerate.num) {
                int64_t next_dts = av_rescale_q(ist.next_dts, AV_TIME_BASE_Q, av_inv_q(ist.framerate));
                ist.next_dts = av_rescale_q(next_dts + 1, av_inv_q(ist.framerate), AV_TIME_BASE_Q);
            } else if (pkt->duration) {
                ist.next_dts += av_rescale_q(pkt->duration, ist.st->time_base, AV_TIME_BASE_Q);
            } else if (ist.dec_ctx->framerate.num != 0) {
                AVCodecParserContext* parser = av_stream_get_parser(ist.st);
                int ticks = parser ? parser->repeat_pict + 1 : ist.dec_ctx->ticks_per_frame;
                ist.next_dts += (int64_t(AV_TIME_BASE) * ist.dec_ctx->framerate.den * ticks) /
                                ist.dec_ctx->framerate.num / ist.dec_ctx->ticks_per_frame;
            }
            break;
        default:
            break;
        }
        ist.pts = ist.dts;
        ist.next_pts = ist.next_dts;
    } else if (!ist.decoding_needed) {
        eof_reached = true;
    }
    for (auto& op : s.output_streams) {
        OutputStream& ost = *op;
        if (!CheckOutputConstraints(ist, ost) || ost.encoding_needed)
            continue;
        DoStreamCopy(ist, ost, pkt);
    }
    return !eof_reached;
}

int Engine::ProcessInput(int fileIndex)
{
    InputFile& ifile = *s.input_files[size_t(fileIndex)];
    AVFormatContext* is = ifile.ctx;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        Fail("cannot allocate memory for frame");
    struct PacketGuard {
        AVPacket*& p;
        ~PacketGuard()
        {
            TAVMutexLock lock;
            av_packet_free(&p);
        }
    } guard{pkt};
    int ret;
    if (ifile.rate_emu) {
        for (int i = 0; i < ifile.nb_streams; i++) {
            InputStream& ist = *s.input_streams[size_t(ifile.ist_index + i)];
            int64_t pts = av_rescale(ist.dts, 1000000, AV_TIME_BASE);
            int64_t now = av_gettime_relative() - ist.start;
            if (pts > now) {
                ifile.eagain = true;
                return AVERROR(EAGAIN);
            }
        }
    }
    ret = c.GetInputPacket(ifile, pkt);
    if (ret == AVERROR(EAGAIN)) {
        ifile.eagain = true;
        return ret;
    }
    if (ret < 0) {
        for (int i = 0; i < ifile.nb_streams; i++) {
            InputStream& ist = *s.input_streams[size_t(ifile.ist_index + i)];
            if (ist.decoding_needed) {
                ret = ProcessInputPacket(ist, nullptr, false);
                if (ret > 0)
                    return 0;
            }
            for (auto& op : s.output_streams) {
                OutputStream& ost = *op;
                if (ost.source_index == ifile.ist_index + i &&
                    (ost.stream_copy || ost.enc_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE))
                    FinishOutputStream(ost);
            }
        }
        ifile.eof_reached = true;
        return AVERROR(EAGAIN);
    }
    for (auto& f : s.input_files)
        f->eagain = false;
    for (auto& op : s.output_streams)
        op->unavailable = false;

    if (pkt->stream_index >= ifile.nb_streams)
        return 0;
    InputStream& ist = *s.input_streams[size_t(ifile.ist_index + pkt->stream_index)];
    ist.nb_packets++;
    if (ist.discard)
        return 0;

    if (!ist.wrap_correction_done && is->start_time != AV_NOPTS_VALUE && ist.st->pts_wrap_bits < 64) {
        if (ist.next_dts == AV_NOPTS_VALUE && ifile.ts_offset == -is->start_time &&
            (is->iformat->flags & AVFMT_TS_DISCONT)) {
            int64_t new_start_time = INT64_MAX;
            for (unsigned i = 0; i < is->nb_streams; i++) {
                AVStream* st = is->streams[i];
                if (st->discard == AVDISCARD_ALL || st->start_time == AV_NOPTS_VALUE)
                    continue;
                new_start_time = std::min(new_start_time, av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
            }
            if (new_start_time > is->start_time)
                ifile.ts_offset = -new_start_time;
        }
        int64_t stime = av_rescale_q(is->start_time, AV_TIME_BASE_Q, ist.st->time_base);
        int64_t stime2 = stime + (1ULL << ist.st->pts_wrap_bits);
        ist.wrap_correction_done = true;
        if (stime2 > stime && pkt->dts != AV_NOPTS_VALUE && pkt->dts > stime + (1LL << (ist.st->pts_wrap_bits - 1))) {
            pkt->dts -= 1ULL << ist.st->pts_wrap_bits;
            ist.wrap_correction_done = false;
        }
        if (stime2 > stime && pkt->pts != AV_NOPTS_VALUE && pkt->pts > stime + (1LL << (ist.st->pts_wrap_bits - 1))) {
            pkt->pts -= 1ULL << ist.st->pts_wrap_bits;
            ist.wrap_correction_done = false;
        }
    }
    if (ist.nb_packets == 1) {
        for (int i = 0; i < ist.st->nb_side_data; i++) {
            AVPacketSideData* src_sd = &ist.st->side_data[i];
            if (src_sd->type == AV_PKT_DATA_DISPLAYMATRIX)
                continue;
            if (av_packet_get_side_data(pkt, src_sd->type, nullptr))
                continue;
            uint8_t* dst = av_packet_new_side_data(pkt, src_sd->type, src_sd->size);
            if (!dst)
                Fail("new side data failed");
            std::memcpy(dst, src_sd->data, src_sd->size);
        }
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += av_rescale_q(ifile.ts_offset, AV_TIME_BASE_Q, ist.st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += av_rescale_q(ifile.ts_offset, AV_TIME_BASE_Q, ist.st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = int64_t(double(pkt->pts) * ist.ts_scale);
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = int64_t(double(pkt->dts) * ist.ts_scale);

    int64_t pkt_dts = av_rescale_q_rnd(pkt->dts, ist.st->time_base, AV_TIME_BASE_Q,
                                       AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    if ((ist.dec_ctx->codec_type == AVMEDIA_TYPE_VIDEO || ist.dec_ctx->codec_type == AVMEDIA_TYPE_AUDIO) &&
        pkt_dts != AV_NOPTS_VALUE && ist.next_dts == AV_NOPTS_VALUE && (is->iformat->flags & AVFMT_TS_DISCONT) &&
        ifile.last_ts != AV_NOPTS_VALUE) {
        int64_t delta = pkt_dts - ifile.last_ts;
        if (delta < -int64_t(kDtsDeltaThreshold * AV_TIME_BASE) || delta > int64_t(kDtsDeltaThreshold * AV_TIME_BASE)) {
            ifile.ts_offset -= delta;
            pkt->dts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist.st->time_base);
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist.st->time_base);
        }
    }
    if ((ist.dec_ctx->codec_type == AVMEDIA_TYPE_VIDEO || ist.dec_ctx->codec_type == AVMEDIA_TYPE_AUDIO) &&
        pkt_dts != AV_NOPTS_VALUE && ist.next_dts != AV_NOPTS_VALUE) {
        int64_t delta = pkt_dts - ist.next_dts;
        if (is->iformat->flags & AVFMT_TS_DISCONT) {
            if (delta < -int64_t(kDtsDeltaThreshold * AV_TIME_BASE) ||
                delta > int64_t(kDtsDeltaThreshold * AV_TIME_BASE) ||
                pkt_dts + AV_TIME_BASE / 10 < std::max(ist.pts, ist.dts)) {
                ifile.ts_offset -= delta;
                pkt->dts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist.st->time_base);
                if (pkt->pts != AV_NOPTS_VALUE)
                    pkt->pts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist.st->time_base);
            }
        } else {
            const double dts_error_threshold = 3600 * 30;
            if (delta < -dts_error_threshold * AV_TIME_BASE || delta > dts_error_threshold * AV_TIME_BASE)
                pkt->dts = AV_NOPTS_VALUE;
            if (pkt->pts != AV_NOPTS_VALUE) {
                int64_t pkt_pts = av_rescale_q(pkt->pts, ist.st->time_base, AV_TIME_BASE_Q);
                delta = pkt_pts - ist.next_dts;
                if (delta < -dts_error_threshold * AV_TIME_BASE || delta > dts_error_threshold * AV_TIME_BASE)
                    pkt->pts = AV_NOPTS_VALUE;
            }
        }
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        ifile.last_ts = av_rescale_q(pkt->dts, ist.st->time_base, AV_TIME_BASE_Q);
    ProcessInputPacket(ist, pkt, false);
    return 0;
}

// ---------------------------------------------------------------- the loop

bool Engine::NeedOutput()
{
    for (auto& op : s.output_streams) {
        OutputStream& ost = *op;
        OutputFile& of = *s.output_files[size_t(ost.file_index)];
        AVFormatContext* os = of.ctx;
        if (ost.finished || (os->pb && avio_tell(os->pb) >= of.limit_filesize))
            continue;
        if (ost.frame_number >= ost.max_frames) {
            for (int j = 0; j < int(os->nb_streams); j++)
                CloseOutputStream(*s.output_streams[size_t(of.ost_index + j)]);
            continue;
        }
        return true;
    }
    return false;
}

OutputStream* Engine::ChooseOutput()
{
    int64_t opts_min = INT64_MAX;
    OutputStream* ost_min = nullptr;
    for (auto& op : s.output_streams) {
        OutputStream& ost = *op;
        int64_t opts = ost.last_mux_dts == AV_NOPTS_VALUE
                           ? INT64_MIN
                           : av_rescale_q(ost.last_mux_dts, ost.st->time_base, AV_TIME_BASE_Q);
        if (!ost.finished && opts < opts_min) {
            opts_min = opts;
            ost_min = ost.unavailable ? nullptr : &ost;
        }
    }
    return ost_min;
}

int Engine::TranscodeFromFilter(FilterGraph& fg, InputStream** best)
{
    *best = nullptr;
    int ret = avfilter_graph_request_oldest(fg.graph);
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
    int nb_requests_max = 0;
    for (auto& inf : fg.inputs) {
        InputStream* ist = inf->ist;
        InputFile& f = *s.input_files[size_t(ist->file_index)];
        if (f.eagain || f.eof_reached)
            continue;
        int nb = int(av_buffersrc_get_nb_failed_requests(inf->filter));
        if (nb > nb_requests_max) {
            nb_requests_max = nb;
            *best = ist;
        }
    }
    if (!*best)
        for (auto& of : fg.outputs)
            if (of->ost)
                of->ost->unavailable = true;
    return 0;
}

int Engine::TranscodeStep()
{
    OutputStream* ost = ChooseOutput();
    if (!ost) {
        bool any = false;
        for (auto& op : s.output_streams)
            any = any || op->unavailable;
        for (auto& f : s.input_files)
            any = any || f->eagain;
        if (any) {
            for (auto& op : s.output_streams)
                op->unavailable = false;
            for (auto& f : s.input_files)
                f->eagain = false;
            av_usleep(10000);
            return 0;
        }
        return AVERROR_EOF;
    }
    if (InputStream* sist = SyncStream(*ost); sist && sist->dts != AV_NOPTS_VALUE)
        c.FConvertedDuration = std::max(c.FConvertedDuration.load(), double(sist->dts) / AV_TIME_BASE);
    else if (!sist)
        c.FConvertedDuration = std::max(c.FConvertedDuration.load(), OutputStreamTime(*ost));

    InputStream* ist = nullptr;
    if (ost->filter && ost->filter->graph->graph) {
        int ret = TranscodeFromFilter(*ost->filter->graph, &ist);
        if (ret < 0)
            return ret;
        if (!ist)
            return 0;
    } else {
        if (ost->source_index < 0)
            return AVERROR_EOF;
        ist = s.input_streams[size_t(ost->source_index)].get();
    }
    int ret = ProcessInput(ist->file_index);
    if (ret == AVERROR(EAGAIN)) {
        if (s.input_files[size_t(ist->file_index)]->eagain)
            ost->unavailable = true;
        return 0;
    }
    if (ret < 0)
        return ret == AVERROR_EOF ? 0 : ret;
    return ReapFilters(false);
}

void Engine::FlushEncoders()
{
    for (auto& op : s.output_streams) {
        OutputStream& ost = *op;
        AVCodecContext* enc = ost.enc_ctx;
        if (!ost.encoding_needed || ost.amr)
            continue;
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->frame_size <= 1)
            continue;
        if (enc->codec_type != AVMEDIA_TYPE_VIDEO && enc->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (!avcodec_is_open(enc))
            continue;
        OutputFile& of = *s.output_files[size_t(ost.file_index)];
        if (ost.finished & MUXER_FINISHED) {
            // Drain the encoder without writing.
            {
                std::unique_ptr<TAVMutexLock> lock(enc->codec_type == AVMEDIA_TYPE_VIDEO ? new TAVMutexLock : nullptr);
                avcodec_send_frame(enc, nullptr);
            }
            continue;
        }
        EncodeFrame(of, ost, nullptr);
    }
}

void Engine::Report(bool last)
{
    int64_t cur = av_gettime_relative();
    if (!last) {
        if (last_report_ < 0) {
            last_report_ = cur;
            return;
        }
        if (cur - last_report_ < 500000)
            return;
    }
    last_report_ = cur;
    c.FLastTime = cur;
    int64_t total = 0;
    if (!s.output_files.empty() && s.output_files[0]->ctx && s.output_files[0]->ctx->pb) {
        AVIOContext* pb = s.output_files[0]->ctx->pb;
        total = avio_size(pb);
        if (total < 0)
            total = avio_tell(pb);
        if (total < 0)
            total = 0;
    }
    c.FTargetFileSize = total;
    if (!s.input_files.empty() && s.input_files[0]->ctx && s.input_files[0]->ctx->pb) {
        int64_t sz = avio_size(s.input_files[0]->ctx->pb);
        c.FSourceFileSize = sz < 0 ? 0 : sz;
    }
    double t = 1e10;
    for (auto& op : s.output_streams) {
        double ot = OutputStreamTime(*op);
        if (ot > 0 && ot < t)
            t = ot;
    }
    c.FBitrate = double(total) * 8 / std::max(t, 0.01) / 1000;
}

void Engine::Transcode()
{
    c.FVideoSize = 0;
    c.FStartTime = 0;
    c.FLastTime = 0;
    c.FConvertedDuration = 0;
    {
        TAVMutexLock lock;
        InitStreams();
    }
    if (o.StreamMaps.Count() > 0 && size_t(o.StreamMaps.Count()) != s.output_streams.size())
        Fail("Number of stream maps must match number of output streams");
    c.FStartTime = av_gettime_relative();
    c.DoLoopStart();
    bool stopped = false;
    while (NeedOutput()) {
        int ret = TranscodeStep();
        if (ret >= 0) {
            c.FStepCount++;
            if (!c.DoStep()) {
                stopped = true;
                break;
            }
            Report(false);
            continue;
        }
        if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN))
            continue;
        break;
    }
    (void)stopped;
    c.DoLoopEnd();
    for (auto& ist : s.input_streams) {
        InputFile& f = *s.input_files[size_t(ist->file_index)];
        if (!f.eof_reached && ist->decoding_needed)
            ProcessInputPacket(*ist, nullptr, false);
    }
    FlushEncoders();
    for (auto& of : s.output_files) {
        if (of->is_live || !of->header_written)
            continue;
        TAVMutexLock lock;
        int ret = av_write_trailer(of->ctx);
        if (ret < 0)
            Fail("Error writing trailer of " + std::string(of->ctx->url) + ": " + c.LastErrorMessage());
    }
    Report(true);
}

}  // namespace avconv
