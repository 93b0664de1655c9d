// SPDX-License-Identifier: GPL-3.0-or-later
// Encoding: frame timing and frame-rate synchronisation, video, audio and subtitle encoding, AMR-NB,
// the recording-time check, video statistics and the final flush of the encoders.
#include "engine/AVConverterEngine.h"
#include "engine/AmrNbEncoder.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

namespace avconv {

namespace {
// Median of three: after the swap a <= b, so max(a, min(b, c)) picks the middle value. For
// example, (3, 1, 2) becomes a = 1 and b = 3, then min(3, 2) = 2 and max(1, 2) = 2.
int64_t MidPred(int64_t a, int64_t b, int64_t c)
{
    if (a > b)
        std::swap(a, b);
    return std::max(a, std::min(b, c));
}
}  // namespace

// Compares the stream's next output time (sync_opts, in encoder time base) with the file's limit
// (microseconds). INT64_MAX means there is no limit. Once the limit is reached the stream is
// closed and false is returned, and every caller then stops encoding.
bool Engine::CheckRecordingTime(OutputStream& ost)
{
    OutputFile& of = *session.output_files[size_t(ost.file_index)];
    if (of.recording_time != INT64_MAX &&
        av_compare_ts(ost.sync_opts, ost.enc_ctx->time_base, of.recording_time, AV_TIME_BASE_Q) >= 0) {
        CloseOutputStream(ost);
        return false;
    }
    return true;
}

double Engine::AdjustFramePts(OutputFile& of, OutputStream& ost, AVFrame* frame)
{
    double float_pts = double(AV_NOPTS_VALUE);
    if (!frame || frame->pts == AV_NOPTS_VALUE || !ost.filter || !ost.filter->filter)
        return float_pts;
    AVCodecContext* enc = ost.enc_ctx.get();
    AVRational filter_tb = av_buffersink_get_time_base(ost.filter->filter);
    AVRational tb = enc->time_base;
    // Adds fractional bits to the rescale so the double pts keeps sub-tick precision. A den of 25
    // gives 29 - 4.64 = 24, clamped to 16. A den of 90000 gives 29 - 16.46, which is 12 bits.
    int extra_bits = std::clamp(int(29 - std::log2(double(tb.den))), 0, 16);
    tb.den <<= extra_bits;
    int64_t start_time = of.start_time;
    // Divides by 2^extra_bits to return to encoder ticks, keeping the fraction that the integer
    // rescale would drop.
    float_pts = double(av_rescale_q(frame->pts, filter_tb, tb) - av_rescale_q(start_time, AV_TIME_BASE_Q, tb));
    float_pts /= double(1 << extra_bits);
    // Moves the value 1/131072 of a tick away from zero; an exact zero stays zero.
    float_pts += (float_pts > 0 ? 1 : float_pts < 0 ? -1 : 0) * 1.0 / (1 << 17);
    // The frame's integer pts is rewritten in encoder ticks relative to the output start, while
    // the fractional value is returned to the caller.
    frame->pts =
        av_rescale_q(frame->pts, filter_tb, enc->time_base) - av_rescale_q(start_time, AV_TIME_BASE_Q, enc->time_base);
    return float_pts;
}

void Engine::DoVideoOut(OutputFile& of, OutputStream& ost, AVFrame* next_picture)
{
    AVCodecContext* enc = ost.enc_ctx.get();
    InputStream* ist = ost.source_index >= 0 ? session.input_streams[size_t(ost.source_index)].get() : nullptr;
    double sync_ipts = AdjustFramePts(of, ost, next_picture);
    double duration = 0;
    // Nominal duration in encoder ticks: a filter rate of 25 with time base 1/25 gives 1, and with
    // time base 1/50 gives 2.
    AVRational frame_rate = av_buffersink_get_frame_rate(ost.filter->filter);
    if (frame_rate.num > 0 && frame_rate.den > 0)
        duration = 1 / (av_q2d(frame_rate) * av_q2d(enc->time_base));
    // When the input has known start times and an output rate is set, the duration is capped at
    // one frame of that rate.
    if (ist && ist->st->start_time != AV_NOPTS_VALUE && ist->first_dts != AV_NOPTS_VALUE && ost.frame_rate.num)
        duration = std::min(duration, 1 / (av_q2d(ost.frame_rate) * av_q2d(enc->time_base)));
    // A picture's own duration stands for the filters' rate only where no filter converted the rate: after
    // an "fps" filter every picture lasts one frame of the output's rate.
    if (options.FilterOptions().VideoFilters.empty() && options.FilterOptions().AudioFilters.empty() && next_picture &&
        ist && !ost.rate_filtered) {
        // Rounds the packet's duration from stream ticks to encoder ticks. For example, 3600 in
        // 1/90000 with an encoder time base of 1/25 gives 1. Zero or negative results keep the
        // rate-based value.
        long d = std::lrint(double(next_picture->pkt_duration) * av_q2d(ist->st->time_base) / av_q2d(enc->time_base));
        if (d > 0)
            duration = double(d);
    }
    int64_t nb_frames, nb0_frames;
    if (!next_picture) {
        // On flush there is no new picture, so the count of trailing repeats is the median of the
        // last three nb0 counts. This smooths out a single odd value.
        nb0_frames = nb_frames = MidPred(ost.last_nb0_frames[0], ost.last_nb0_frames[1], ost.last_nb0_frames[2]);
    } else {
        // delta0 is how far the picture's start lies past the next output slot; delta is where its
        // end lies.
        double delta0 = sync_ipts - double(ost.sync_opts);
        double delta = delta0 + duration;
        nb0_frames = 0;
        nb_frames = 1;
        // A picture that starts before the slot but ends after it is moved to start at the slot,
        // and its duration is shortened by the overlap.
        if (delta0 < 0 && delta > 0 && ost.vsync_method != VSYNC_PASSTHROUGH && ost.vsync_method != VSYNC_DROP) {
            sync_ipts = double(ost.sync_opts);
            duration += delta0;
            delta0 = 0;
        }
        switch (ost.vsync_method) {
        case VSYNC_VSCFR:
            // On the first picture only, a gap of at least half a frame moves the output clock to
            // the picture instead of filling the gap with duplicates.
            if (ost.frame_number == 0 && delta0 >= 0.5) {
                delta = duration;
                delta0 = 0;
                ost.sync_opts = std::llrint(sync_ipts);
            }
            [[fallthrough]];
        case VSYNC_CFR:
            // Drops the picture if it ends more than 1.1 frames early. A late picture is repeated:
            // delta 3.2 with delta0 2.0 gives 3 outputs, of which llrint(1.4) = 1 is a copy of the
            // previous picture.
            if (delta < -1.1)
                nb_frames = 0;
            else if (delta > 1.1) {
                nb_frames = std::llrint(delta);
                if (delta0 > 1.1)
                    nb0_frames = std::llrint(delta0 - 0.6);
            }
            break;
        case VSYNC_VFR:
            // Variable rate never duplicates. An early picture is dropped, and a late one moves
            // the clock to its own time, leaving a timestamp gap.
            if (delta <= -0.6)
                nb_frames = 0;
            else if (delta > 0.6)
                ost.sync_opts = std::llrint(sync_ipts);
            break;
        case VSYNC_DROP:
        case VSYNC_PASSTHROUGH:
        default:
            // The picture's own time is always taken as the output time.
            ost.sync_opts = std::llrint(sync_ipts);
            break;
        }
    }
    // Limits the copies to what is left of video_max_frames; a negative remainder means nothing is
    // encoded.
    nb_frames = std::min(nb_frames, ost.video_max_frames - ost.frame_number);
    if (nb_frames < 0)
        nb_frames = 0;
    nb0_frames = std::min(nb0_frames, nb_frames);
    // Shifts the history so the newest nb0 count sits at index 0, ready for the median used at
    // flush.
    std::memmove(ost.last_nb0_frames + 1, ost.last_nb0_frames, sizeof(ost.last_nb0_frames[0]) * 2);
    ost.last_nb0_frames[0] = nb0_frames;
    // Returns before last_frame is replaced, so the previous picture stays the source for later
    // repeats. The history has already been updated.
    if (nb_frames > 3240000) {
        av_log(nullptr, AV_LOG_VERBOSE, "output stream #%d:%d: %" PRId64 " duplicates are too many: frame skipped\n",
               ost.file_index, ost.index, nb_frames);
        return;
    }
    if (next_picture && nb_frames == 0)
        av_log(nullptr, AV_LOG_VERBOSE, "output stream #%d:%d: frame dropped for the frame rate\n", ost.file_index,
               ost.index);
    else if (nb_frames > 1)
        av_log(nullptr, AV_LOG_VERBOSE, "output stream #%d:%d: %" PRId64 " frames duplicated for the frame rate\n",
               ost.file_index, ost.index, nb_frames - 1);
    // True when every output copy was taken from the previous picture, including when both counts
    // are zero.
    ost.last_dropped = nb_frames == nb0_frames && next_picture;

    for (int64_t i = 0; i < nb_frames; i++) {
        // The first nb0_frames copies reuse the previous picture if it holds data; the rest use
        // the new one.
        AVFrame* in_picture = (i < nb0_frames && ost.last_frame->buf[0]) ? ost.last_frame.get() : next_picture;
        if (!in_picture)
            return;
        // Each copy gets the next slot as its pts, and sync_opts advances by one per copy.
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
    // The new picture's references move into last_frame for later repeats, which leaves
    // next_picture empty.
    av_frame_unref(ost.last_frame.get());
    if (next_picture)
        av_frame_move_ref(ost.last_frame.get(), next_picture);
}

void Engine::DoAudioOut(OutputFile& of, OutputStream& ost, AVFrame* frame)
{
    AdjustFramePts(of, ost, frame);
    if (!CheckRecordingTime(ost))
        return;
    // Audio decoded from before the seek point (it ends before the output's start) is not encoded.
    if (frame->pts != AV_NOPTS_VALUE && options.AudioOptions().AudioSyncMethod >= 0 &&
        frame->pts + frame->nb_samples <= 0)
        return;
    // Without a pts, or with sync disabled, frames are placed end to end from sync_opts. In every
    // case sync_opts then points just past the frame.
    if (frame->pts == AV_NOPTS_VALUE || options.AudioOptions().AudioSyncMethod < 0)
        frame->pts = ost.sync_opts;
    ost.sync_opts = frame->pts + frame->nb_samples;
    EncodeFrame(of, ost, frame);
}

void Engine::DoSubtitleOut(OutputFile& of, OutputStream& ost, AVSubtitle* sub)
{
    if (sub->pts == AV_NOPTS_VALUE)
        Fail("Subtitle packets must have a pts");
    // One 1 MiB buffer is allocated on first use and kept in the session for all subtitle streams.
    const int max_size = 1024 * 1024;
    if (!session.subtitle_out) {
        session.subtitle_out.reset(static_cast<uint8_t*>(av_malloc(max_size)));
        if (!session.subtitle_out)
            Fail("Failed to allocate subtitle_out");
    }
    AVCodecContext* enc = ost.enc_ctx.get();
    // DVB subtitles are encoded twice: once with the rectangles, then once with none, which clears
    // the display.
    int nb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    int64_t pts = sub->pts - of.start_time;
    for (int i = 0; i < nb; i++) {
        unsigned save_num_rects = sub->num_rects;
        ost.sync_opts = av_rescale_q(pts, AV_TIME_BASE_Q, enc->time_base);
        if (!CheckRecordingTime(ost))
            return;
        // Folds the display start into pts and makes the end relative to it. With the start reset
        // to 0, the second pass computes the same pts.
        sub->pts = pts + av_rescale_q(sub->start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
        sub->end_display_time -= sub->start_display_time;
        sub->start_display_time = 0;
        if (i == 1)
            sub->num_rects = 0;
        int size;
        AVPacket* pkt = ost.pkt.get();
        size = avcodec_encode_subtitle(enc, session.subtitle_out.get(), max_size, sub);
        av_packet_unref(pkt);
        if (i == 1)
            sub->num_rects = save_num_rects;
        if (size < 0)
            Fail("Subtitle encoding failed", size);
        pkt->data = session.subtitle_out.get();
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
        // The data belongs to the session buffer, so it is detached from the packet before the
        // packet is reused.
        pkt->data = nullptr;
        pkt->size = 0;
    }
}

int Engine::EncodeFrame(OutputFile& of, OutputStream& ost, AVFrame* frame)
{
    AVCodecContext* enc = ost.enc_ctx.get();
    // AMR-NB streams bypass the FFmpeg encoder entirely.
    if (ost.amr)
        return EncodeAmr(of, ost, frame);
    bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
    const char* failMsg = frame ? (video ? "Video encoding failed" : "Audio encoding failed") : "encoding failed";
    int ret = avcodec_send_frame(enc, frame);
    // A null frame starts flushing. AVERROR_EOF is accepted there because the encoder may already
    // be flushed.
    if (ret < 0 && !(ret == AVERROR_EOF && !frame))
        Fail(failMsg, ret);
    AVPacket* pkt = ost.pkt.get();
    while (true) {
        ret = avcodec_receive_packet(enc, pkt);
        // The encoder's two-pass statistics text is appended to the log after each packet and at
        // end of stream.
        if ((ret >= 0 || ret == AVERROR_EOF) && ost.logfile && enc->stats_out)
            std::fputs(enc->stats_out, ost.logfile.get());
        // EAGAIN means the encoder needs more input, so the loop drains every available packet
        // before returning.
        if (ret == AVERROR(EAGAIN))
            return 0;
        if (ret == AVERROR_EOF) {
            OutputPacket(of, pkt, ost, true);
            return ret;
        }
        if (ret < 0)
            Fail(failMsg, ret);
        // Without B-frames there is no reordering, so a missing pts can be taken from the frame
        // just sent.
        if (pkt->pts == AV_NOPTS_VALUE && frame && !enc->has_b_frames)
            pkt->pts = frame->pts;
        av_packet_rescale_ts(pkt, enc->time_base, ost.mux_timebase);
        if (video)
            converter.FVideoSize += pkt->size;
        else if (!frame)
            session.audio_size += pkt->size;
        if (video)
            VideoStats(ost, pkt);
        OutputPacket(of, pkt, ost, false);
    }
}

int Engine::EncodeAmr(OutputFile& of, OutputStream& ost, AVFrame* frame)
{
    // A null frame produces no packets and reports end of stream.
    if (!frame)
        return AVERROR_EOF;
    // Reads plane 0 as 16-bit samples. Each chunk is at most FrameSamples long and the last one
    // may be shorter, so two and a half frames of samples make three packets.
    const int16_t* samples = reinterpret_cast<const int16_t*>(frame->data[0]);
    int done = 0;
    int64_t pts = frame->pts;
    do {
        int n = std::min(frame->nb_samples - done, TAmrNbEncoder::FrameSamples);
        std::vector<uint8_t> bytes = ost.amr->Encode(samples + done, n);
        if (bytes.empty())
            Fail("Audio encoding failed");
        AVPacket* pkt = ost.pkt.get();
        av_packet_unref(pkt);
        if (av_new_packet(pkt, int(bytes.size())) < 0)
            Fail("Audio encoding failed");
        std::memcpy(pkt->data, bytes.data(), bytes.size());
        // Each packet's pts is the frame pts plus the offset of its chunk, and its duration is
        // always a full FrameSamples.
        pkt->pts = pkt->dts = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pts + done;
        pkt->duration = TAmrNbEncoder::FrameSamples;
        pkt->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(pkt, ost.enc_ctx->time_base, ost.mux_timebase);
        OutputPacket(of, pkt, ost, false);
        done += TAmrNbEncoder::FrameSamples;
    } while (done < frame->nb_samples);
    return 0;
}

void Engine::VideoStats(OutputStream& ost, const AVPacket* pkt)
{
    if (!converter.OnVideoStats || !pkt->size)
        return;
    AVCodecContext* enc = ost.enc_ctx.get();
    // Seconds of output so far, floored at 0.01 so the average below never divides by zero or a
    // tiny value.
    double ti1 = double(ost.sync_opts) * av_q2d(enc->time_base);
    if (ti1 < 0.01)
        ti1 = 0.01;
    // Kilobits per second as if this packet lasted one encoder tick; the average uses all video
    // bytes written so far.
    double bitrate = (pkt->size * 8) / av_q2d(enc->time_base) / 1000.0;
    double avg = double(converter.FVideoSize) * 8 / ti1 / 1000.0;
    converter.OnVideoStats(&converter, enc->width, enc->height, bitrate, avg, int(ost.frame_number), ti1);
}

void Engine::FlushEncoders()
{
    for (auto& op : session.output_streams) {
        OutputStream& ost = *op;
        AVCodecContext* enc = ost.enc_ctx.get();
        if (!ost.encoding_needed || ost.amr)
            continue;
        // Audio encoders with a frame_size of 1 or less are skipped.
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->frame_size <= 1)
            continue;
        if (enc->codec_type != AVMEDIA_TYPE_VIDEO && enc->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (!avcodec_is_open(enc))
            continue;
        OutputFile& of = *session.output_files[size_t(ost.file_index)];
        // The muxer is already finished, so the encoder is only sent end of stream and no packets
        // are read.
        if (ost.finished & MUXER_FINISHED) {
            // Drain the encoder without writing.
            avcodec_send_frame(enc, nullptr);
            continue;
        }
        // A null frame drains the encoder through EncodeFrame's loop, which ends with an EOF
        // packet.
        EncodeFrame(of, ost, nullptr);
    }
}

}  // namespace avconv
