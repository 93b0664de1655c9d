// SPDX-License-Identifier: GPL-3.0-or-later
// Input reading: the next packet of an input file and its timestamp corrections.
#include "engine/AVConverterEngine.h"
#include "engine/AVMutex.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cstring>

namespace avconv {

namespace {
constexpr double kDtsDeltaThreshold = 10;  // seconds
}  // namespace

int Engine::ProcessInput(int fileIndex)
{
    InputFile& ifile = *session.input_files[size_t(fileIndex)];
    AVFormatContext* is = ifile.ctx.get();
    LockedPacketPtr packet(av_packet_alloc());
    if (!packet)
        Fail("cannot allocate memory for frame");
    AVPacket* pkt = packet.get();
    int ret;
    if (ifile.rate_emu) {
        for (int i = 0; i < ifile.nb_streams; i++) {
            InputStream& ist = *session.input_streams[size_t(ifile.ist_index + i)];
            int64_t pts = av_rescale(ist.dts, 1000000, AV_TIME_BASE);
            int64_t now = av_gettime_relative() - ist.start;
            if (pts > now) {
                ifile.eagain = true;
                return AVERROR(EAGAIN);
            }
        }
    }
    ret = converter.GetInputPacket(ifile, pkt);
    if (ret == AVERROR(EAGAIN)) {
        ifile.eagain = true;
        return ret;
    }
    if (ret < 0) {
        for (int i = 0; i < ifile.nb_streams; i++) {
            InputStream& ist = *session.input_streams[size_t(ifile.ist_index + i)];
            if (ist.decoding_needed) {
                ret = ProcessInputPacket(ist, nullptr, false);
                if (ret > 0)
                    return 0;
            }
            for (auto& op : session.output_streams) {
                OutputStream& ost = *op;
                if (ost.source_index == ifile.ist_index + i &&
                    (ost.stream_copy || ost.enc_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE))
                    FinishOutputStream(ost);
            }
        }
        ifile.eof_reached = true;
        return AVERROR(EAGAIN);
    }
    for (auto& f : session.input_files)
        f->eagain = false;
    for (auto& op : session.output_streams)
        op->unavailable = false;

    if (pkt->stream_index >= ifile.nb_streams)
        return 0;
    InputStream& ist = *session.input_streams[size_t(ifile.ist_index + pkt->stream_index)];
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

}  // namespace avconv
