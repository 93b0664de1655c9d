// SPDX-License-Identifier: GPL-3.0-or-later
// Input reading: the next packet of an input file and its timestamp corrections.
#include "engine/AVConverterEngine.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace avconv {

namespace {

// A jump larger than this, in either direction, counts as a discontinuity.
constexpr double kDtsDeltaThreshold = 10;         // seconds: a larger jump is a discontinuity
// Thirty hours, that is 108000 s.
constexpr double kDtsErrorThreshold = 3600 * 30;  // seconds: a larger jump is a broken timestamp

bool BeyondDeltaThreshold(int64_t delta)
{
    // The bounds are strict: a delta of exactly 10 s is not beyond.
    return delta < -int64_t(kDtsDeltaThreshold * AV_TIME_BASE) || delta > int64_t(kDtsDeltaThreshold * AV_TIME_BASE);
}

bool BeyondErrorThreshold(int64_t delta)
{
    return delta < -kDtsErrorThreshold * AV_TIME_BASE || delta > kDtsErrorThreshold * AV_TIME_BASE;
}

// A discontinuity: the file's offset absorbs the jump, and the packet moves with it.
void ShiftOverDiscontinuity(InputFile& ifile, InputStream& ist, AVPacket* pkt, int64_t delta)
{
    // Lowering the file offset by the jump carries every later packet of the file over it, and
    // this packet moves now too.
    ifile.ts_offset -= delta;
    pkt->dts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist.st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist.st->time_base);
    av_log(nullptr, AV_LOG_VERBOSE,
           "timestamp discontinuity on stream #%d:%d: delta %" PRId64 " us, input offset now %" PRId64 " us\n",
           ist.file_index, ist.st->index, delta, ifile.ts_offset);
}

}  // namespace

// The return is EAGAIN when rate emulation is ahead of the clock, the demuxer has nothing yet, or
// the input ended. It is 0 after a packet was handled or ignored.
int Engine::ProcessInput(int fileIndex)
{
    InputFile& ifile = *session.input_files[size_t(fileIndex)];
    // A fresh packet is made each call, and PacketPtr releases it on return. ProcessInputPacket
    // keeps its own reference.
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        Fail("cannot allocate memory for frame");
    AVPacket* pkt = packet.get();
    // Rate emulation keeps reading from running ahead of real time.
    if (ifile.rate_emu && InputAheadOfClock(ifile)) {
        ifile.eagain = true;
        return AVERROR(EAGAIN);
    }
    int ret = converter.GetInputPacket(ifile, pkt);
    if (ret == AVERROR(EAGAIN)) {
        ifile.eagain = true;
        return ret;
    }
    if (ret < 0) {
        // An error other than the end (unreadable data), or an end before data the file's index points
        // at (a file cut short): what was read is converted, and the rest is noted as damage. A stop
        // interrupts reading; that is no damage.
        if (ret != AVERROR_EXIT && !converter.StopRequested() && (ret != AVERROR_EOF || BrokenOff(ifile)))
            NoteReadError(ifile, ret);
        // What was read is converted; the rest is noted as damage.
        return EndOfInput(ifile);
    }
    // Any packet read makes every file and output a candidate again.
    for (auto& f : session.input_files)
        f->eagain = false;
    for (auto& op : session.output_streams)
        op->unavailable = false;

    // Streams that appear after the file was opened have no InputStream and are skipped.
    if (pkt->stream_index >= ifile.nb_streams)
        return 0;
    // A file's input streams lie in a row starting at ist_index.
    InputStream& ist = *session.input_streams[size_t(ifile.ist_index + pkt->stream_index)];
    // Discarded streams are counted too, before they return.
    ist.nb_packets++;
    if (ist.discard)
        return 0;

    // The order matters. Wrap correction works on raw timestamps, then offset and scale, then the
    // discontinuity check against next_dts, which is in offset time. last_ts records the corrected
    // dts.
    CorrectTimestampWrap(ifile, ist, pkt);
    if (ist.nb_packets == 1)
        AddStreamSideData(ist, pkt);
    OffsetAndScaleTimestamps(ifile, ist, pkt);
    FixTimestampDiscontinuity(ifile, ist, pkt);
    if (pkt->dts != AV_NOPTS_VALUE)
        ifile.last_ts = av_rescale_q(pkt->dts, ist.st->time_base, AV_TIME_BASE_Q);
    // The result is ignored, because ProcessInput only reports reading state.
    ProcessInputPacket(ist, pkt, false);
    return 0;
}

bool Engine::BrokenOff(const InputFile& ifile) const
{
    AVFormatContext* ic = ifile.ctx.get();
    const int64_t size = ic->pb ? avio_size(ic->pb) : -1;
    // An unknown (-1) or empty size can't show a cut, so the file counts as whole.
    if (size <= 0)
        return false;
    for (int i = 0; i < ifile.nb_streams; i++) {
        if (session.input_streams[size_t(ifile.ist_index + i)]->discard)
            continue;
        AVStream* st = ic->streams[i];
        const int n = avformat_index_get_entries_count(st);
        // An index entry at or past the file size points at data that is not there.
        if (n > 0 && avformat_index_get_entry(st, n - 1)->pos >= size)
            return true;
    }
    return false;
}

bool Engine::InputAheadOfClock(InputFile& ifile)
{
    for (int i = 0; i < ifile.nb_streams; i++) {
        InputStream& ist = *session.input_streams[size_t(ifile.ist_index + i)];
        // The stream dts in microseconds is compared with the time passed since ist.start.
        int64_t pts = av_rescale(ist.dts, 1000000, AV_TIME_BASE);
        int64_t now = av_gettime_relative() - ist.start;
        if (pts > now)
            return true;
    }
    return false;
}

int Engine::EndOfInput(InputFile& ifile)
{
    for (int i = 0; i < ifile.nb_streams; i++) {
        InputStream& ist = *session.input_streams[size_t(ifile.ist_index + i)];
        // One drained frame per call. While a stream still gives output, this returns 0 and the
        // caller comes back before later streams are finished.
        if (ist.decoding_needed && ProcessInputPacket(ist, nullptr, false) > 0)
            return 0;
        // Decoding errors that went on to the end.
        if (ist.damaged_since != AV_NOPTS_VALUE) {
            RecordDamage(ifile, ist.damaged_since, AV_NOPTS_VALUE);
            ist.damaged_since = AV_NOPTS_VALUE;
        }
        for (auto& op : session.output_streams) {
            OutputStream& ost = *op;
            // Copied and subtitle outputs end here, and encoded outputs are finished through their
            // filters.
            if (ost.source_index == ifile.ist_index + i &&
                (ost.stream_copy || ost.enc_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE))
                FinishOutputStream(ost);
        }
    }
    ifile.eof_reached = true;
    // EAGAIN is returned even at the end, and eof_reached is what marks the file as finished.
    return AVERROR(EAGAIN);
}

void Engine::CorrectTimestampWrap(InputFile& ifile, InputStream& ist, AVPacket* pkt)
{
    AVFormatContext* is = ifile.ctx.get();
    // This runs once per stream, or again while the last packet needed a correction. It is skipped
    // when the file has no start time or timestamps have 64 bits.
    if (ist.wrap_correction_done || is->start_time == AV_NOPTS_VALUE || ist.st->pts_wrap_bits >= 64)
        return;
    // On the first packet, with the offset still -start_time and a format that allows jumps, the
    // start is recomputed from the used streams. It is only ever raised.
    if (ist.next_dts == AV_NOPTS_VALUE && ifile.ts_offset == -is->start_time &&
        (is->iformat->flags & AVFMT_TS_DISCONT)) {
        int64_t new_start_time = INT64_MAX;
        for (unsigned i = 0; i < is->nb_streams; i++) {
            AVStream* st = is->streams[i];
            if (st->discard == AVDISCARD_ALL || st->start_time == AV_NOPTS_VALUE)
                continue;
            new_start_time = std::min(new_start_time, av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
        }
        if (new_start_time > is->start_time) {
            ifile.ts_offset = -new_start_time;
            av_log(nullptr, AV_LOG_VERBOSE, "input #%d starts at %" PRId64 " us: offset corrected\n", ifile.index,
                   new_start_time);
        }
    }
    int64_t stime = av_rescale_q(is->start_time, AV_TIME_BASE_Q, ist.st->time_base);
    // The stime2 > stime check skips the correction if adding the wrap period overflows.
    int64_t stime2 = stime + (1ULL << ist.st->pts_wrap_bits);
    int64_t half = 1LL << (ist.st->pts_wrap_bits - 1);
    ist.wrap_correction_done = true;
    // Example: with 33 wrap bits and a start of 100 ticks, a dts of 2^33-50 lies past 100+2^32, so
    // it becomes -50.
    if (stime2 > stime && pkt->dts != AV_NOPTS_VALUE && pkt->dts > stime + half) {
        pkt->dts -= 1ULL << ist.st->pts_wrap_bits;
        // After a correction, the next packet is checked as well.
        ist.wrap_correction_done = false;
    }
    if (stime2 > stime && pkt->pts != AV_NOPTS_VALUE && pkt->pts > stime + half) {
        pkt->pts -= 1ULL << ist.st->pts_wrap_bits;
        ist.wrap_correction_done = false;
    }
    if (!ist.wrap_correction_done)
        av_log(nullptr, AV_LOG_VERBOSE, "timestamp wrap corrected on stream #%d:%d\n", ist.file_index, ist.st->index);
}

void Engine::AddStreamSideData(InputStream& ist, AVPacket* pkt)
{
    for (int i = 0; i < ist.st->nb_side_data; i++) {
        AVPacketSideData* src_sd = &ist.st->side_data[i];
        // The display matrix is never copied. Side data the packet already has is kept as it is.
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

void Engine::OffsetAndScaleTimestamps(InputFile& ifile, InputStream& ist, AVPacket* pkt)
{
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += av_rescale_q(ifile.ts_offset, AV_TIME_BASE_Q, ist.st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += av_rescale_q(ifile.ts_offset, AV_TIME_BASE_Q, ist.st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = int64_t(double(pkt->pts) * ist.ts_scale);
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = int64_t(double(pkt->dts) * ist.ts_scale);
}

void Engine::FixTimestampDiscontinuity(InputFile& ifile, InputStream& ist, AVPacket* pkt)
{
    if (ist.dec_ctx->codec_type != AVMEDIA_TYPE_VIDEO && ist.dec_ctx->codec_type != AVMEDIA_TYPE_AUDIO)
        return;
    // AV_ROUND_PASS_MINMAX keeps AV_NOPTS_VALUE unchanged, so the check below still sees it.
    int64_t pkt_dts = av_rescale_q_rnd(pkt->dts, ist.st->time_base, AV_TIME_BASE_Q,
                                       AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    if (pkt_dts == AV_NOPTS_VALUE)
        return;
    bool discontinuous = ifile.ctx->iformat->flags & AVFMT_TS_DISCONT;
    // The first packet of a stream after a jump of the whole file.
    if (ist.next_dts == AV_NOPTS_VALUE && discontinuous && ifile.last_ts != AV_NOPTS_VALUE) {
        int64_t delta = pkt_dts - ifile.last_ts;
        if (BeyondDeltaThreshold(delta))
            ShiftOverDiscontinuity(ifile, ist, pkt, delta);
    }
    if (ist.next_dts == AV_NOPTS_VALUE)
        return;
    int64_t delta = pkt_dts - ist.next_dts;
    if (discontinuous) {
        // Running back more than 0.1 s behind the stream's current pts or dts also counts as a
        // jump.
        if (BeyondDeltaThreshold(delta) || pkt_dts + AV_TIME_BASE / 10 < std::max(ist.pts, ist.dts))
            ShiftOverDiscontinuity(ifile, ist, pkt, delta);
        return;
    }
    // Without discontinuities, a timestamp far from the expected one is dropped.
    if (BeyondErrorThreshold(delta)) {
        av_log(nullptr, AV_LOG_VERBOSE,
               "stream #%d:%d: dts %" PRId64 " far from the expected %" PRId64 " us: dropped\n", ist.file_index,
               ist.st->index, pkt_dts, ist.next_dts);
        pkt->dts = AV_NOPTS_VALUE;
    }
    if (pkt->pts != AV_NOPTS_VALUE) {
        int64_t pkt_pts = av_rescale_q(pkt->pts, ist.st->time_base, AV_TIME_BASE_Q);
        if (BeyondErrorThreshold(pkt_pts - ist.next_dts)) {
            av_log(nullptr, AV_LOG_VERBOSE,
                   "stream #%d:%d: pts %" PRId64 " far from the expected %" PRId64 " us: dropped\n", ist.file_index,
                   ist.st->index, pkt_pts, ist.next_dts);
            pkt->pts = AV_NOPTS_VALUE;
        }
    }
}

}  // namespace avconv
