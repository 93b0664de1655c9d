// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding: an input packet through its decoder (audio, video, subtitles), the stream's decoding
// and presentation times, and stream copy hand-off.
#include "engine/AVConverterEngine.h"
#include "base/StringFormat.h"

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace avconv {

namespace {
// How many undecodable units a stream may start with before it counts as broken.
constexpr int kMaxLeadingDecodeErrors = 8;

// " at 12.34 s" of the stream's decoding time, or nothing when it has none.
std::string DecodePosition(const InputStream& ist)
{
    if (ist.dts == AV_NOPTS_VALUE)
        return {};
    // ist.dts is in AV_TIME_BASE units (microseconds), so a dts of 12340000 gives " at 12.34 s".
    return movelta::Fmt(" at %.2f s", double(ist.dts) / AV_TIME_BASE);
}
}  // namespace

// A null pkt means end of input: the decoder is drained one frame per call. The return is 1 while
// the stream may still give output and 0 once it has ended. A failed packet reference returns the
// error, and an unknown media type returns -1. noEof keeps the filters from being told the stream
// is over.
int Engine::ProcessInputPacket(InputStream& ist, const AVPacket* pkt, bool noEof)
{
    int ret = 0;
    bool repeating = false, eof_reached = false;
    // The stream's own packet holds a new reference to pkt, so the decoders below can unref it
    // without touching the caller's packet.
    AVPacket* avpkt = ist.pkt.get();
    // This must run before the timestamps are read, because it fills dts/next_dts on the stream's
    // first call and after they were reset to AV_NOPTS_VALUE.
    StartStreamTimestamps(ist, pkt);
    if (pkt) {
        av_packet_unref(avpkt);
        if ((ret = av_packet_ref(avpkt, pkt)) < 0)
            return ret;
    }
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        // The packet dts goes from the stream time base to microseconds. A video stream that is
        // decoded keeps its pts from the decoder, since reordering makes pts differ from dts.
        ist.next_dts = ist.dts = av_rescale_q(pkt->dts, ist.st->time_base, AV_TIME_BASE_Q);
        if (ist.dec_ctx->codec_type != AVMEDIA_TYPE_VIDEO || !ist.decoding_needed)
            ist.next_pts = ist.pts = ist.dts;
    }
    // The first pass sends the packet. Later passes (repeating) send nothing and only collect
    // further frames the same packet produced. At end of input the loop stops after one pass, and
    // EndOfInput calls again while this returns 1.
    while (ist.decoding_needed) {
        int64_t duration_dts = 0, duration_pts = 0;
        bool got_output = false, decode_failed = false;
        // Each pass starts from the times the previous pass predicted.
        ist.pts = ist.next_pts;
        ist.dts = ist.next_dts;
        switch (ist.dec_ctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            ret = DecodeAudio(ist, repeating ? nullptr : avpkt, got_output, decode_failed);
            av_packet_unref(avpkt);
            break;
        case AVMEDIA_TYPE_VIDEO:
            ret = DecodeVideo(ist, repeating ? nullptr : avpkt, got_output, duration_pts, !pkt, decode_failed);
            // The dts advances once per packet, and after that only for frames drained at end or
            // for extra frames that came out.
            if (!repeating || !pkt || got_output) {
                // The packet duration is preferred. Without it, the frame rate gives the duration.
                if (pkt && pkt->duration) {
                    duration_dts = av_rescale_q(pkt->duration, ist.st->time_base, AV_TIME_BASE_Q);
                } else if (ist.dec_ctx->framerate.num != 0 && ist.dec_ctx->framerate.den != 0) {
                    duration_dts = FrameDurationFromRate(ist);
                }
                // With no known dts or duration, the next dts becomes unknown rather than guessed.
                if (ist.dts != AV_NOPTS_VALUE && duration_dts)
                    ist.next_dts += duration_dts;
                else
                    ist.next_dts = AV_NOPTS_VALUE;
            }
            if (got_output) {
                // duration_pts is the frame's pkt_duration in the stream time base. When it is
                // missing, the pts moves by the same step as the dts.
                if (duration_pts > 0)
                    ist.next_pts += av_rescale_q(duration_pts, ist.st->time_base, AV_TIME_BASE_Q);
                else
                    ist.next_pts += duration_dts;
            }
            av_packet_unref(avpkt);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            // A subtitle packet is decoded once. The repeat pass has nothing to drain.
            if (repeating)
                break;
            ret = TranscodeSubtitles(ist, avpkt, got_output, decode_failed);
            // A subtitle flush is a single call, so its success is turned into the end of the
            // stream to stop the loop.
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
            // A unit that does not decode is passed over, as the ffmpeg tool does, and noted as damage
            // once the stream has decoded. A few at its very start are skipped without a note (a stream
            // may start amid a unit), and so are those before a trimmed start (a seek lands amid units
            // that may be cut). A stream of which nothing decodes fails.
            const bool beforeStart = options.StartTime > 0 && ist.dts != AV_NOPTS_VALUE && ist.dts < 0;
            if (decode_failed && !beforeStart) {
                // Until the stream has given one frame, errors only count toward the leading
                // limit. The ninth such error (kMaxLeadingDecodeErrors is 8) calls Fail.
                if (ist.got_output)
                    NoteDecodeError(ist, ret);
                else if (++ist.leading_decode_errors > kMaxLeadingDecodeErrors)
                    Fail("Error while decoding stream of " + InputName(*session.input_files[size_t(ist.file_index)]) +
                             DecodePosition(ist),
                         ret);
            }
            // After an error, this call drains no more frames from the packet.
            break;
        }
        if (got_output) {
            ist.got_output = true;
            if (ist.damaged_since != AV_NOPTS_VALUE)
                NoteDecodedAgain(ist);
        }
        // No output means the decoder needs more input. At end of input, one frame per call is
        // enough.
        if (!got_output)
            break;
        if (!pkt)
            break;
        repeating = true;
    }
    // The filters are told of the end only when draining reached the decoder's EOF.
    if (!pkt && ist.decoding_needed && eof_reached && !noEof) {
        FailOnError(SendFilterEof(ist), "Error marking filters as finished");
    }
    // A copied stream's times are estimated per packet. At end, such a stream counts as ended at
    // once.
    if (!ist.decoding_needed && pkt) {
        AdvanceCopiedStreamDts(ist, *pkt);
    } else if (!ist.decoding_needed) {
        eof_reached = true;
    }
    // Each output that passes CheckOutputConstraints and is not encoded gets the packet, or the
    // null end marker, copied.
    for (auto& op : session.output_streams) {
        OutputStream& ost = *op;
        if (!CheckOutputConstraints(ist, ost) || ost.encoding_needed)
            continue;
        DoStreamCopy(ist, ost, pkt);
    }
    return !eof_reached;
}

void Engine::NoteDecodeError(InputStream& ist, int err)
{
    // Only the first error of a damaged stretch logs and sets damaged_since. Later errors are
    // absorbed until NoteDecodedAgain closes the stretch.
    if (ist.damaged_since != AV_NOPTS_VALUE)
        return;
    // A picture decoder may report a unit's error only some units later (frame threads): the damage
    // begins where the last decoded picture ended. Sound decoders report at once.
    const bool video = ist.dec_ctx->codec_type == AVMEDIA_TYPE_VIDEO;
    ist.damaged_since = video && ist.pts != AV_NOPTS_VALUE ? ist.pts : ist.dts;
    av_log(nullptr, AV_LOG_WARNING, "%s: stream %d damaged%s: %s\n",
           InputName(*session.input_files[size_t(ist.file_index)]).c_str(), ist.st->index, DecodePosition(ist).c_str(),
           ErrorReason(err).c_str());
}

void Engine::NoteDecodedAgain(InputStream& ist)
{
    const bool video = ist.dec_ctx->codec_type == AVMEDIA_TYPE_VIDEO;
    const int64_t now = video && ist.pts != AV_NOPTS_VALUE ? ist.pts : ist.dts;
    // The stretch runs from the first error to the time of the frame that decoded again. Clearing
    // damaged_since lets the next error open a new one.
    RecordDamage(*session.input_files[size_t(ist.file_index)], ist.damaged_since, now);
    ist.damaged_since = AV_NOPTS_VALUE;
}

void Engine::NoteReadError(InputFile& ifile, int err)
{
    // Only the first read error of a file is logged. Its damage stays open (to AV_NOPTS_VALUE) up
    // to the file's end.
    if (ifile.read_failed)
        return;
    ifile.read_failed = true;
    av_log(nullptr, AV_LOG_WARNING, "%s: reading stopped at %.2f s: %s\n", InputName(ifile).c_str(),
           ifile.last_ts == AV_NOPTS_VALUE ? 0.0 : double(ifile.last_ts) / AV_TIME_BASE, ErrorReason(err).c_str());
    RecordDamage(ifile, ifile.last_ts == AV_NOPTS_VALUE ? 0 : ifile.last_ts, AV_NOPTS_VALUE);
}

void Engine::RecordDamage(const InputFile& ifile, int64_t from, int64_t to)
{
    // The output timeline starts at the seek point: back to the source's own time.
    const AVFormatContext* ic = ifile.ctx.get();
    // Example: with ts_offset of -5 s and a start_time of 1 s, origin is -4 s, so damage at 3 s on
    // the timeline is reported at 7 s of the source.
    const int64_t origin = ifile.ts_offset + (ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0);
    // The length is -1 when the container gives no duration.
    const double length = ic->duration != AV_NOPTS_VALUE ? double(ic->duration) / AV_TIME_BASE : -1;
    TAVConverter::TSourceDamage d;
    d.FileName = InputName(ifile);
    // A missing start means from the beginning, and times before the origin clamp to 0.
    d.From = std::max(0.0, double(from == AV_NOPTS_VALUE ? 0 : from - origin) / AV_TIME_BASE);
    // A To of -1 marks damage that runs to the end of the file. A known end is never before From.
    d.To = to == AV_NOPTS_VALUE ? -1 : std::max(d.From, double(to - origin) / AV_TIME_BASE);
    // Stretches of one file that meet (or lie within half a second) become one.
    constexpr double kJoin = 0.5;
    auto& all = converter.FSourceDamage;
    for (auto it = all.begin(); it != all.end();) {
        // An open end (-1) reaches everything after it. Example: a stored 10–12 s and a new
        // 12.4–15 s meet, since 12.4 ≤ 12.5, and become 10–15 s.
        const bool meets = it->FileName == d.FileName && (it->To < 0 || d.From <= it->To + kJoin) &&
                           (d.To < 0 || it->From <= d.To + kJoin);
        if (!meets) {
            ++it;
            continue;
        }
        d.From = std::min(d.From, it->From);
        d.To = (d.To < 0 || it->To < 0) ? -1 : std::max(d.To, it->To);
        // The merged entry is removed. d keeps growing and is inserted once below.
        it = all.erase(it);
    }
    // Missing is in seconds. For an open end, it is the rest of the file, or 0 when the length is
    // unknown or From lies past it.
    d.Missing = d.To >= 0 ? d.To - d.From : (length > d.From ? length - d.From : 0);
    // The list stays ordered by From, and an equal From goes after the entries already there.
    auto at =
        std::find_if(all.begin(), all.end(), [&](const TAVConverter::TSourceDamage& o) { return o.From > d.From; });
    all.insert(at, d);
}

void Engine::StartStreamTimestamps(InputStream& ist, const AVPacket* pkt)
{
    if (!ist.saw_first_ts) {
        // On first use, dts starts before zero by the decoder's reorder delay. Example:
        // has_b_frames 2 at 25 fps gives -2·1000000/25 = -80000 µs.
        ist.first_dts = ist.dts =
            ist.st->avg_frame_rate.num
                ? int64_t(-ist.dec_ctx->has_b_frames * AV_TIME_BASE / av_q2d(ist.st->avg_frame_rate))
                : 0;
        ist.pts = 0;
        // A copied stream starts at its first packet's pts instead.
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
}

int64_t Engine::FrameDurationFromRate(InputStream& ist)
{
    AVCodecParserContext* parser = av_stream_get_parser(ist.st);
    // The parser's repeat_pict counts extra fields for the current picture. Without a parser, a
    // frame spans ticks_per_frame ticks.
    int ticks = parser ? parser->repeat_pict + 1 : ist.dec_ctx->ticks_per_frame;
    // Example: framerate 30000/1001, ticks_per_frame 1 and no parser give 1000000·1001/30000 =
    // 33366 µs.
    return (int64_t(AV_TIME_BASE) * ist.dec_ctx->framerate.den * ticks) / ist.dec_ctx->framerate.num /
           ist.dec_ctx->ticks_per_frame;
}

void Engine::AdvanceCopiedStreamDts(InputStream& ist, const AVPacket& pkt)
{
    ist.dts = ist.next_dts;
    switch (ist.dec_ctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // One packet is frame_size samples. Example: 1024 samples at 48000 Hz add 21333 µs.
        if (ist.dec_ctx->sample_rate)
            ist.next_dts += (int64_t(AV_TIME_BASE) * ist.dec_ctx->frame_size) / ist.dec_ctx->sample_rate;
        else
            ist.next_dts += av_rescale_q(pkt.duration, ist.st->time_base, AV_TIME_BASE_Q);
        break;
    case AVMEDIA_TYPE_VIDEO:
        if (ist.framerate.num) {
            // With a forced rate, next_dts snaps to the next frame boundary. Example: at 25 fps,
            // 50000 µs rounds to frame 1, and frame 2 gives 80000 µs.
            int64_t next_dts = av_rescale_q(ist.next_dts, AV_TIME_BASE_Q, av_inv_q(ist.framerate));
            ist.next_dts = av_rescale_q(next_dts + 1, av_inv_q(ist.framerate), AV_TIME_BASE_Q);
        } else if (pkt.duration) {
            ist.next_dts += av_rescale_q(pkt.duration, ist.st->time_base, AV_TIME_BASE_Q);
        } else if (ist.dec_ctx->framerate.num != 0) {
            ist.next_dts += FrameDurationFromRate(ist);
        }
        break;
    default:
        break;
    }
    // A copied stream has no reordering, so pts follows dts.
    ist.pts = ist.dts;
    ist.next_pts = ist.next_dts;
}

int Engine::Decode(AVCodecContext* avctx, AVFrame* frame, bool& gotFrame, AVPacket* pkt)
{
    gotFrame = false;
    // An EOF from sending (the decoder is already draining) is ignored so the receive still runs.
    if (pkt) {
        int ret = avcodec_send_packet(avctx, pkt);
        if (ret < 0 && ret != AVERROR_EOF)
            return ret;
    }
    int ret = avcodec_receive_frame(avctx, frame);
    // EAGAIN means the decoder wants more input. It returns 0 with no frame, while EOF and real
    // errors pass up.
    if (ret < 0 && ret != AVERROR(EAGAIN))
        return ret;
    if (ret >= 0)
        gotFrame = true;
    return 0;
}

int Engine::DecodeAudio(InputStream& ist, AVPacket* pkt, bool& gotOutput, bool& decodeFailed)
{
    AVFrame* decoded = ist.decoded_frame.get();
    AVCodecContext* avctx = ist.dec_ctx.get();
    int ret = Decode(avctx, decoded, gotOutput, pkt);
    if (ret < 0)
        decodeFailed = true;
    // A frame without a sample rate is rejected, because the rate divides below.
    if (ret >= 0 && avctx->sample_rate <= 0)
        ret = AVERROR_INVALIDDATA;
    if (!gotOutput || ret < 0)
        return ret;
    // Both times move by the frame's length. Example: 1024 samples at 44100 Hz add 23219 µs.
    ist.next_pts += (int64_t(AV_TIME_BASE) * decoded->nb_samples) / avctx->sample_rate;
    ist.next_dts += (int64_t(AV_TIME_BASE) * decoded->nb_samples) / avctx->sample_rate;
    AVRational tb;
    // The frame's own pts comes first, then the packet's pts (both in the stream time base), then
    // the stream dts in microseconds.
    if (decoded->pts != AV_NOPTS_VALUE) {
        tb = ist.st->time_base;
    } else if (pkt && pkt->pts != AV_NOPTS_VALUE) {
        decoded->pts = pkt->pts;
        tb = ist.st->time_base;
    } else {
        decoded->pts = ist.dts;
        tb = AV_TIME_BASE_Q;
    }
    // A jump between packet pts larger than one packet's duration clears the rescale remainder, so
    // timing restarts from the new pts instead of running on by sample count.
    if (pkt && pkt->duration && ist.prev_pkt_pts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE &&
        pkt->pts - ist.prev_pkt_pts > pkt->duration)
        ist.filter_in_rescale_delta_last = AV_NOPTS_VALUE;
    if (pkt)
        ist.prev_pkt_pts = pkt->pts;
    // The pts is rescaled to 1/sample_rate. The remainder carried in filter_in_rescale_delta_last
    // keeps frames in a row contiguous by sample count.
    if (decoded->pts != AV_NOPTS_VALUE)
        decoded->pts = av_rescale_delta(tb, decoded->pts, AVRational{1, avctx->sample_rate}, decoded->nb_samples,
                                        &ist.filter_in_rescale_delta_last, AVRational{1, avctx->sample_rate});
    int err = SendFrameToFilters(ist, decoded);
    // decoded_frame is reused, so it is cleared after the filters have it.
    av_frame_unref(decoded);
    return err < 0 ? err : ret;
}

int Engine::DecodeVideo(InputStream& ist, AVPacket* pkt, bool& gotOutput, int64_t& durationPts, bool eof,
                        bool& decodeFailed)
{
    AVFrame* decoded = ist.decoded_frame.get();
    // An empty packet that is not the end flush gives nothing to decode.
    if (!eof && pkt && pkt->size == 0)
        return 0;
    int64_t dts = AV_NOPTS_VALUE;
    // The decoder gets the engine's predicted dts in place of the packet's own.
    if (ist.dts != AV_NOPTS_VALUE)
        dts = av_rescale_q(ist.dts, AV_TIME_BASE_Q, ist.st->time_base);
    if (pkt)
        pkt->dts = dts;
    // At end, each call queues a dts. Flushed frames without a timestamp take them in order.
    if (eof)
        ist.dts_buffer.push_back(dts);
    int ret = Decode(ist.dec_ctx.get(), decoded, gotOutput, pkt);
    if (ret < 0)
        decodeFailed = true;
    // The H.264 decoder may raise has_b_frames while decoding, and video_delay follows it upward
    // only.
    if (ist.st->codecpar->video_delay < ist.dec_ctx->has_b_frames && ist.dec_ctx->codec_id == AV_CODEC_ID_H264)
        ist.st->codecpar->video_delay = ist.dec_ctx->has_b_frames;
    if (!gotOutput || ret < 0)
        return ret;
    int64_t best = decoded->best_effort_timestamp;
    durationPts = decoded->pkt_duration;
    // With a forced rate, frames are numbered one after another and the decoder's timestamp is
    // ignored.
    if (ist.framerate.num)
        best = ist.cfr_next_pts++;
    if (eof && best == AV_NOPTS_VALUE && !ist.dts_buffer.empty()) {
        best = ist.dts_buffer.front();
        ist.dts_buffer.erase(ist.dts_buffer.begin());
    }
    if (best != AV_NOPTS_VALUE) {
        decoded->pts = best;
        // pts and next_pts both take the frame time in microseconds. ProcessInputPacket then adds
        // the duration to next_pts.
        int64_t ts = av_rescale_q(best, ist.st->time_base, AV_TIME_BASE_Q);
        if (ts != AV_NOPTS_VALUE)
            ist.next_pts = ist.pts = ts;
    }
    // A sample aspect ratio set on the stream overrides the frame's own.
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
    int ret = avcodec_decode_subtitle2(ist.dec_ctx.get(), &subtitle, &got, pkt);
    gotOutput = got != 0;
    if (ret < 0) {
        decodeFailed = true;
        return ret;
    }
    // A flush, an empty packet or no result gives no output, and a subtitle that was produced is
    // still freed.
    if (!got || !pkt || pkt->size == 0) {
        if (got)
            avsubtitle_free(&subtitle);
        return ret;
    }
    if (subtitle.num_rects == 0) {
        avsubtitle_free(&subtitle);
        return ret;
    }
    // idx is the position of ist among the input streams, compared with each output's
    // source_index.
    int idx = -1;
    for (size_t k = 0; k < session.input_streams.size(); k++)
        if (session.input_streams[k].get() == &ist)
            idx = int(k);
    // If writing throws, the subtitle is freed before the exception goes on.
    try {
        for (auto& op : session.output_streams) {
            OutputStream& ost = *op;
            if (ost.source_index != idx || !ost.encoding_needed || ost.enc_ctx->codec_type != AVMEDIA_TYPE_SUBTITLE)
                continue;
            DoSubtitleOut(*session.output_files[size_t(ost.file_index)], ost, &subtitle);
        }
    } catch (...) {
        avsubtitle_free(&subtitle);
        throw;
    }
    avsubtitle_free(&subtitle);
    return ret;
}

}  // namespace avconv
