// SPDX-License-Identifier: GPL-3.0-or-later
// Output writing: stream copy of input packets, bitstream filters, timestamp repair and interleaved
// writing of packets, and the finished marks of output streams.
#include "engine/AVConverterEngine.h"
#include "engine/LiveMuxer.h"
#include "ffmpeg/StreamFacts.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace avconv {

// Copies input packets to output streams without re-encoding, and sends every output packet,
// copied or encoded, through an optional bitstream filter to the muxer or to the live muxer.
// DoStreamCopy decides whether a packet is copied at all (key-packet start, trim start, recording
// limits). It moves the packet's times into the stream's mux time base, less the output start, and
// passes it to OutputPacket. OutputPacket drains the bitstream filter into WritePacket, which
// repairs timestamps, counts frames and bytes, and writes the packet. The finished flags set by
// CloseOutputStream and FinishOutputStream are read by CheckOutputConstraints, which refuses
// packets for streams with MUXER_FINISHED and packets from inputs other than the stream's source.
bool Engine::CheckOutputConstraints(InputStream& ist, OutputStream& ost)
{
    OutputFile& of = *session.output_files[size_t(ost.file_index)];
    // The global index of ist is its file's first index in the session's stream list plus its
    // index within that file. An output stream only takes packets whose global index equals its
    // source_index.
    int ist_index = session.input_files[size_t(ist.file_index)]->ist_index + ist.st->index;
    if (ost.source_index != ist_index)
        return false;
    if (ost.finished & MUXER_FINISHED)
        return false;
    // When trimming, packets before the output start are refused, except cover pictures, which are
    // always let through.
    return CopiesFromStart() || ist.pts >= of.start_time || IsCoverPicture(ist.st);
}

bool Engine::CopiesFromStart() const
{
    // Untrimmed, a copy keeps the source's first packets whose times lie before zero (the sound's
    // encoder delay, the picture's reordering delay), as the ffmpeg tool does: without them the sound
    // loses its first packet and the picture everything up to the next key picture. A trim starts the
    // copy at its start.
    return options.StartTime == 0;
}

// Turns one input packet into at most one output packet. A null pkt means end of input and only
// flushes the bitstream filter.
void Engine::DoStreamCopy(InputStream& ist, OutputStream& ost, const AVPacket* pkt)
{
    OutputFile& of = *session.output_files[size_t(ost.file_index)];
    InputFile& f = *session.input_files[size_t(ist.file_index)];
    int64_t start_time = of.start_time;
    // The output start in the mux time base, subtracted from every copied pts and dts. For
    // example, a start of 2 s with a mux time base of 1/1000 gives 2000.
    int64_t ost_tb_start_time = av_rescale_q(start_time, AV_TIME_BASE_Q, ost.mux_timebase);
    AVPacket* opkt = ost.pkt.get();
    // ost.pkt is reused for every packet, so the reference left from the previous call is released
    // first.
    av_packet_unref(opkt);
    if (!pkt) {
        OutputPacket(of, opkt, ost, true);
        return;
    }
    if (IsCoverPicture(ist.st)) {
        // One picture for the whole output, whatever part of the source is converted. The stream is done
        // with it: the demuxer's copy after a seek is not written again, and the choice of the next
        // stream to feed (the one furthest behind) no longer stops at it.
        FailOnError(av_packet_ref(opkt, pkt), "Can not alloc buffer");
        // Time zero and no duration, so the picture lands at the start of the output whatever its
        // source time.
        opkt->pts = opkt->dts = 0;
        opkt->duration = 0;
        OutputPacket(of, opkt, ost, false);
        ost.streamcopy_started = true;
        FinishOutputStream(ost);
        return;
    }
    // A copy must begin on a key packet, so every packet before the first key packet is dropped.
    if (!ost.streamcopy_started && !(pkt->flags & AV_PKT_FLAG_KEY))
        return;
    if (!ost.streamcopy_started && !CopiesFromStart()) {
        // With a trim, packets before the start are skipped until copying begins. The packet's pts
        // is compared in the stream's time base; when it has none, the stream's running ist.pts
        // (AV_TIME_BASE) is used.
        if (pkt->pts == AV_NOPTS_VALUE ? ist.pts < start_time
                                       : pkt->pts < av_rescale_q(start_time, AV_TIME_BASE_Q, ist.st->time_base))
            return;
    }
    // The output's recording time counts from its start, so the limit is recording_time +
    // start_time. Reaching it sets only ENCODER_FINISHED.
    if (of.recording_time != INT64_MAX && ist.pts >= of.recording_time + start_time) {
        CloseOutputStream(ost);
        return;
    }
    // The input file's own limit is compared with ist.pts directly, without adding start_time.
    if (f.recording_time != INT64_MAX && ist.pts >= f.recording_time) {
        CloseOutputStream(ost);
        return;
    }
    FailOnError(av_packet_ref(opkt, pkt), "Can not alloc buffer");
    if (pkt->pts != AV_NOPTS_VALUE)
        opkt->pts = av_rescale_q(pkt->pts, ist.st->time_base, ost.mux_timebase) - ost_tb_start_time;
    if (pkt->dts == AV_NOPTS_VALUE) {
        // Without a packet dts, the input stream's running dts in AV_TIME_BASE stands in.
        opkt->dts = av_rescale_q(ist.dts, AV_TIME_BASE_Q, ost.mux_timebase);
    } else if (ost.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Samples in this packet, worked out from the decoder context and the packet size. When
        // that gives 0, the decoder's frame size is used.
        int duration = av_get_audio_frame_duration(ist.dec_ctx.get(), pkt->size);
        if (!duration)
            duration = ist.dec_ctx->frame_size;
        // For sound, av_rescale_delta advances the dts by sample count at the decoder's sample
        // rate (1 if unknown). It keeps the rounding remainder in filter_in_rescale_delta_last, so
        // successive packets do not drift. pts is then set equal to dts.
        opkt->dts = av_rescale_delta(ist.st->time_base, pkt->dts,
                                     AVRational{1, ist.dec_ctx->sample_rate ? ist.dec_ctx->sample_rate : 1}, duration,
                                     &ist.filter_in_rescale_delta_last, ost.mux_timebase);
        opkt->pts = opkt->dts - ost_tb_start_time;
    } else {
        opkt->dts = av_rescale_q(pkt->dts, ist.st->time_base, ost.mux_timebase);
    }
    opkt->dts -= ost_tb_start_time;
    opkt->duration = av_rescale_q(pkt->duration, ist.st->time_base, ost.mux_timebase);
    // sync_opts accumulates copied duration in the mux time base.
    ost.sync_opts += opkt->duration;
    if (ost.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        converter.FVideoSize += opkt->size;
        if (converter.OnVideoStats && opkt->size) {
            // Seconds of input so far, at least 0.01, so that the average rate below never divides
            // by zero.
            double ti1 = std::max(0.01, double(ist.pts) / AV_TIME_BASE);
            // Reports this packet's rate in kbit/s (its bits over its duration, at least one tick)
            // and the running average over all video bytes so far. For example, 5000 bytes lasting
            // 40 ms give 40000 bits / 0.04 s / 1000 = 1000 kbit/s.
            converter.OnVideoStats(&converter, ost.st->codecpar->width, ost.st->codecpar->height,
                                   opkt->size * 8 /
                                       std::max(1e-9, av_q2d(ost.mux_timebase) * std::max<int64_t>(1, opkt->duration)) /
                                       1000.0,
                                   double(converter.FVideoSize) * 8 / ti1 / 1000.0, int(ost.frame_number), ti1);
        }
    }
    OutputPacket(of, opkt, ost, false);
    // Once set, the key-packet and trim checks above no longer apply to this stream.
    ost.streamcopy_started = true;
}

// Sends a packet through the stream's bitstream filter when it has one, writing every packet the
// filter gives back. With eof, a null packet drains the filter. Without a filter, an eof call
// writes nothing.
void Engine::OutputPacket(OutputFile& of, AVPacket* pkt, OutputStream& ost, bool eof)
{
    if (ost.bsf_ctx) {
        int ret = av_bsf_send_packet(ost.bsf_ctx.get(), eof ? nullptr : pkt);
        if (ret < 0)
            Fail("error create bitstreamfilter", ret);
        while (true) {
            // The same pkt is refilled on each pass, and WritePacket consumes it before the next
            // receive.
            ret = av_bsf_receive_packet(ost.bsf_ctx.get(), pkt);
            if (ret < 0)
                break;
            WritePacket(of, pkt, ost);
        }
        // EAGAIN (the filter wants more input) and EOF (the filter is drained) end the loop
        // normally. Any other error stops the conversion.
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
            Fail("error create bitstreamfilter", ret);
    } else if (!eof) {
        WritePacket(of, pkt, ost);
    }
}

// Last step for every packet of a stream, copied or encoded. It fixes timestamps in the stream's
// own time base and writes the packet.
void Engine::WritePacket(OutputFile& of, AVPacket* pkt, OutputStream& ost)
{
    AVStream* st = ost.st;
    // Runs once per stream, at its first packet. An encoded stream with no extradata of its own
    // takes the encoder's, copied into a zeroed buffer with FFmpeg's input padding after it.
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
    // Video with the drop sync method, and sound with a negative sync method, lose their
    // timestamps here.
    if ((st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ost.vsync_method == VSYNC_DROP) ||
        (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && options.AudioOptions().AudioSyncMethod < 0))
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;
    // Encoded video is not counted here. Every other packet is counted, and those past max_frames
    // are dropped.
    if (!(st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ost.encoding_needed)) {
        if (ost.frame_number >= ost.max_frames) {
            av_packet_unref(pkt);
            return;
        }
        ost.frame_number++;
    }
    // Constant-rate encoded video gets exactly one frame period as duration. For example, 25 fps
    // with a mux time base of 1/1000 gives 40.
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ost.frame_rate.num && ost.is_cfr && ost.encoding_needed)
        pkt->duration = av_rescale_q(1, av_inv_q(ost.frame_rate), ost.mux_timebase);

    // From here on, pts, dts and last_mux_dts are in the stream's time base, not the mux time
    // base.
    av_packet_rescale_ts(pkt, ost.mux_timebase, st->time_base);
    AVFormatContext* os = of.ctx.get();
    if (!(os->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
            int64_t dts = pkt->dts, pts = pkt->pts;
            // A dts after pts is replaced by the median of pts, dts and last_mux_dts+1 (the sum
            // minus the min minus the max). For example, pts 10, dts 12 and last 14 give
            // 10+12+15−10−15 = 12.
            pkt->pts = pkt->dts = pkt->pts + pkt->dts + ost.last_mux_dts + 1 -
                                  std::min({pkt->pts, pkt->dts, ost.last_mux_dts + 1}) -
                                  std::max({pkt->pts, pkt->dts, ost.last_mux_dts + 1});
            av_log(nullptr, AV_LOG_VERBOSE,
                   "output stream #%d:%d: dts %" PRId64 " after pts %" PRId64 ": both set to %" PRId64 "\n",
                   ost.file_index, ost.index, dts, pts, pkt->dts);
        }
        AVMediaType t = st->codecpar->codec_type;
        if ((t == AVMEDIA_TYPE_AUDIO || t == AVMEDIA_TYPE_VIDEO || t == AVMEDIA_TYPE_SUBTITLE) &&
            pkt->dts != AV_NOPTS_VALUE && ost.last_mux_dts != AV_NOPTS_VALUE) {
            // Each dts must exceed the previous one, or may equal it when the format allows
            // non-strict timestamps. For example, after 100 the least dts allowed is 101, or 100
            // if non-strict.
            int64_t max = ost.last_mux_dts + !(os->oformat->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                av_log(nullptr, AV_LOG_VERBOSE,
                       "output stream #%d:%d: non-monotonic dts %" PRId64 " after %" PRId64 ": set to %" PRId64 "\n",
                       ost.file_index, ost.index, pkt->dts, ost.last_mux_dts, max);
                // pts is raised along with dts only when it was not already below dts, so a packet
                // keeps pts >= dts.
                if (pkt->pts >= pkt->dts)
                    pkt->pts = std::max(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    // Recorded even when it is AV_NOPTS_VALUE, which turns the monotonic check off for the next
    // packet.
    ost.last_mux_dts = pkt->dts;
    // The written counters grow before the write, so a packet whose write then fails is still
    // counted.
    ost.packets_written++;
    ost.bytes_written += pkt->size;
    pkt->stream_index = ost.index;
    if (of.is_live) {
        bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // The live muxer takes times in AV_TIME_BASE units. The packet is released once AddPacket
        // returns.
        av_packet_rescale_ts(pkt, st->time_base, AV_TIME_BASE_Q);
        TLiveMuxer::Instance().AddPacket(video, pkt);
        av_packet_unref(pkt);
        return;
    }
    int ret = av_interleaved_write_frame(os, pkt);
    // On failure, the packet's reference is released before the conversion stops.
    if (ret < 0) {
        av_packet_unref(pkt);
        Fail("av_interleaved_write_frame() ", ret);
    }
}

// Sets only ENCODER_FINISHED. CheckOutputConstraints tests MUXER_FINISHED, so later packets still
// reach DoStreamCopy, whose time checks refuse them again.
void Engine::CloseOutputStream(OutputStream& ost)
{
    ost.finished |= ENCODER_FINISHED;
}

// Replaces all flags with both, so CheckOutputConstraints refuses every further packet for the
// stream.
void Engine::FinishOutputStream(OutputStream& ost)
{
    ost.finished = ENCODER_FINISHED | MUXER_FINISHED;
}

}  // namespace avconv
