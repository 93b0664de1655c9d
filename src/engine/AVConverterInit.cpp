// SPDX-License-Identifier: GPL-3.0-or-later
// Stream initialisation: stream copy parameters, encoder set-up, two-pass logs, decoders, headers.
#include "base/StringFormat.h"
#include "engine/AVConverterEngine.h"
#include "engine/AmrNbEncoder.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavfilter/buffersink.h>
#include <libavutil/avstring.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace avconv {

namespace {
using movelta::Fmt;
}  // namespace

// Copies the input stream's codec parameters to the output stream through the encoder context, so
// user options in encoder_opts apply to them. It keeps a codec tag only when the muxer accepts it
// and carries over the frame rate, time base, duration and side data. Nothing is decoded or
// encoded.
void Engine::InitOutputStreamCopy(OutputStream& ost)
{
    OutputFile& of = *session.output_files[size_t(ost.file_index)];
    InputStream& ist = *session.input_streams[size_t(ost.source_index)];
    AVCodecParameters* par_dst = ost.st->codecpar;
    AVCodecContext* ctx = ost.enc_ctx.get();
    FailOnError(avcodec_parameters_to_context(ctx, ist.st->codecpar), "Error setting up codec context options.");
    // av_opt_set_dict consumes the entries it recognises and leaves the unmatched ones in the
    // dictionary.
    FailOnError(av_opt_set_dict(ctx, ost.encoder_opts.Out()), "Error setting up codec context options.");
    CodecParametersPtr par_src(avcodec_parameters_alloc());
    if (!par_src)
        Fail("failed to allocate extradata");
    FailOnError(avcodec_parameters_from_context(par_src.get(), ctx), "failed to allocate extradata");
    unsigned codec_tag = 0;
    {
        unsigned tmp = 0;
        const AVOutputFormat* fmt = of.ctx->oformat;
        // The source tag is kept when the muxer has no tag table, when the tag maps back to the
        // same codec in that table, or when the table has no tag for the codec. Otherwise 0 is
        // set, which lets the muxer choose its own.
        if (!fmt->codec_tag || av_codec_get_id(fmt->codec_tag, par_src->codec_tag) == par_src->codec_id ||
            !av_codec_get_tag2(fmt->codec_tag, par_src->codec_id, &tmp))
            codec_tag = par_src->codec_tag;
    }
    FailOnError(avcodec_parameters_copy(par_dst, par_src.get()), "failed to allocate extradata");
    par_dst->codec_tag = codec_tag;

    if (!ost.frame_rate.num)
        ost.frame_rate = ist.framerate;
    ost.st->avg_frame_rate = ost.frame_rate.num ? ost.frame_rate : ist.st->avg_frame_rate;
    FailOnError(avformat_transfer_internal_stream_timing_info(of.ctx->oformat, ost.st, ist.st, AVFMT_TBCF_AUTO),
                "failed to allocate extradata");
    // If timing transfer left an invalid time base, 1/frame_rate is used, or else the codec time
    // base. Adding 0/1 returns that value in reduced form.
    if (ost.st->time_base.num <= 0 || ost.st->time_base.den <= 0) {
        if (ost.frame_rate.num)
            ost.st->time_base = av_inv_q(ost.frame_rate);
        else
            ost.st->time_base = av_add_q(av_stream_get_codec_timebase(ost.st), AVRational{0, 1});
    }
    // Example: 900000 ticks at 1/90000 (10 s) become 10000 at 1/1000.
    if (ost.st->duration <= 0 && ist.st->duration > 0)
        ost.st->duration = av_rescale_q(ist.st->duration, ist.st->time_base, ost.st->time_base);
    for (int i = 0; i < ist.st->nb_side_data; i++) {
        const AVPacketSideData* sd_src = &ist.st->side_data[i];
        uint8_t* dst = av_stream_new_side_data(ost.st, sd_src->type, sd_src->size);
        if (!dst)
            Fail("failed to allocate extradata");
        std::memcpy(dst, sd_src->data, sd_src->size);
    }
    // Copied packets are timed in the input stream's time base.
    ost.mux_timebase = ist.st->time_base;

    switch (par_dst->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // Any volume setting other than 256 fails here, since copied frames are never decoded.
        if (options.AudioOptions().AudioVolume != 256)
            Fail("-acodec copy and -vol are incompatible (frames are not decoded)");
        if (((par_dst->block_align == 1 || par_dst->block_align == 1152 || par_dst->block_align == 576) &&
             par_dst->codec_id == AV_CODEC_ID_MP3) ||
            par_dst->codec_id == AV_CODEC_ID_AC3)
            par_dst->block_align = 0;
        break;
    case AVMEDIA_TYPE_VIDEO: {
        // The container's aspect ratio is preferred and is written to both the stream and its
        // parameters.
        AVRational sar = ist.st->sample_aspect_ratio.num ? ist.st->sample_aspect_ratio : par_dst->sample_aspect_ratio;
        ost.st->sample_aspect_ratio = par_dst->sample_aspect_ratio = sar;
        ost.st->r_frame_rate = ist.st->r_frame_rate;
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
    case AVMEDIA_TYPE_DATA:
    case AVMEDIA_TYPE_ATTACHMENT:
        break;
    default:
        Fail("unknown codec type");
    }
}

// When the encoder has a valid size and format, allocates a zero-filled BGRA buffer of
// BgraBufferSize and two swscale contexts converting between the encoder's format and BGRA at the
// same size. Otherwise the fields are left untouched.
void Engine::InitVideoBuffers(OutputStream& ost)
{
    AVCodecContext* enc = ost.enc_ctx.get();
    int w = enc->width, h = enc->height;
    if (w <= 0 || h <= 0 || enc->pix_fmt == AV_PIX_FMT_NONE)
        return;
    ost.bgra_width = w;
    ost.bgra_height = h;
    ost.bgra_src_fmt = enc->pix_fmt;
    ost.bgra.assign(BgraBufferSize(w, h), 0);
    ost.to_bgra.reset(
        sws_getContext(w, h, enc->pix_fmt, w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    ost.from_bgra.reset(
        sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
}

// The log name comes from the output stream index, for example "ffmpeg2pass-0.log". libx264
// receives it as its "stats" option, without overwriting a user value, and handles the file
// itself. For other encoders, pass 2 reads the whole file into stats_in and pass 1 opens it for
// writing. When both flags are set, the read comes first, because "wb" truncates the file.
void Engine::InitTwoPass(OutputStream& ost)
{
    AVCodecContext* enc = ost.enc_ctx.get();
    if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
        return;
    std::string logname = Fmt("ffmpeg2pass-%d.log", ost.index);
    if (ost.enc && std::strcmp(ost.enc->name, "libx264") == 0) {
        av_dict_set(ost.encoder_opts.Out(), "stats", logname.c_str(), AV_DICT_DONT_OVERWRITE);
        return;
    }
    if (enc->flags & AV_CODEC_FLAG_PASS2) {
        std::ifstream in(logname, std::ios::binary);
        if (!in)
            Fail(Fmt("Error reading log file '%s' for pass-2 encoding", logname.c_str()));
        std::stringstream ss;
        ss << in.rdbuf();
        std::string data = ss.str();
        // stats_in is allocated with av_malloc and NUL-terminated, as the codec context expects of
        // this string.
        enc->stats_in = static_cast<char*>(av_malloc(data.size() + 1));
        if (!enc->stats_in)
            Fail("Could not allocate log buffer");
        std::memcpy(enc->stats_in, data.data(), data.size());
        enc->stats_in[data.size()] = 0;
    }
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        ost.logfile.reset(std::fopen(logname.c_str(), "wb"));
        if (!ost.logfile)
            Fail(Fmt("Cannot write log file '%s' for pass-1 encoding", logname.c_str()));
        ost.logfile_name = logname;
    }
}

// Snaps `wanted` to the nearest entry of the encoder's supported list. For MPEG-4 it then reduces
// the fraction with both terms at most 65535; for example 50/2 becomes 25/1.
AVRational Engine::EncoderFrameRate(const OutputStream& ost, AVRational wanted)
{
    AVRational rate = wanted;
    if (ost.enc && ost.enc->supported_framerates)
        rate = ost.enc->supported_framerates[av_find_nearest_q_idx(rate, ost.enc->supported_framerates)];
    if (ost.enc_ctx->codec_id == AV_CODEC_ID_MPEG4)
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    return rate;
}

// Finds the encoder unless the AMR path is used and marks the source for decoding. If no filter
// feeds the stream yet, it builds and configures a simple graph. It then reads the negotiated
// parameters from the sink: video rate, size, format and aspect, or audio format, rate and layout.
// Finally it sets the time bases and sync method, and prepares the BGRA buffers and the two-pass
// log.
void Engine::InitOutputStreamEncode(OutputStream& ost)
{
    AVCodecContext* enc = ost.enc_ctx.get();
    InputStream* ist = ost.source_index >= 0 ? session.input_streams[size_t(ost.source_index)].get() : nullptr;
    OutputFile& of = *session.output_files[size_t(ost.file_index)];
    if (!ost.enc && !ost.amr) {
        ost.enc = avcodec_find_encoder(enc->codec_id);
        if (!ost.enc)
            Fail("Encoder codec not found for output stream");
    }
    if (ist)
        ist->decoding_needed = true;
    if ((enc->codec_type == AVMEDIA_TYPE_VIDEO || enc->codec_type == AVMEDIA_TYPE_AUDIO) && !ost.filter) {
        if (!ist)
            Fail("Error opening filters");
        FilterNetwork* fg = NewSimpleGraph(ist, &ost);
        FailOnError(ConfigureFilterGraph(*fg), "Error opening filters");
    }
    AVFilterContext* sink = ost.filter ? ost.filter->filter : nullptr;
    switch (enc->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        // The rate falls back from the user's, to the sink's, to the forced input rate, to
        // r_frame_rate, and finally to 25/1.
        if (!ost.frame_rate.num && sink)
            ost.frame_rate = av_buffersink_get_frame_rate(sink);
        if (ist && !ost.frame_rate.num)
            ost.frame_rate = ist->framerate;
        if (ist && !ost.frame_rate.num)
            ost.frame_rate = ist->st->r_frame_rate;
        if (!ost.frame_rate.num || !ost.frame_rate.den)
            ost.frame_rate = AVRational{25, 1};
        ost.frame_rate = EncoderFrameRate(ost, ost.frame_rate);
        enc->time_base = av_inv_q(ost.frame_rate);
        if (!(enc->time_base.num && enc->time_base.den) && sink)
            enc->time_base = av_buffersink_get_time_base(sink);
        enc->framerate = ost.frame_rate;
        if (sink) {
            enc->width = av_buffersink_get_w(sink);
            enc->height = av_buffersink_get_h(sink);
            enc->pix_fmt = AVPixelFormat(av_buffersink_get_format(sink));
        }
        // The display aspect is turned into a sample aspect: 16:9 at 720x576 gives 1.7778*576/720
        // = 1.4222, which av_d2q with limit 255 turns into 64/45.
        if (ost.frame_aspect_set && enc->width > 0)
            enc->sample_aspect_ratio = av_d2q(ost.frame_aspect_ratio * enc->height / enc->width, 255);
        else if (sink)
            enc->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sink);
        ost.st->sample_aspect_ratio = enc->sample_aspect_ratio;
        // bits_per_raw_sample is kept only when size and pixel format are unchanged from the
        // decoder.
        if (ist && (enc->width != ist->dec_ctx->width || enc->height != ist->dec_ctx->height ||
                    enc->pix_fmt != ist->dec_ctx->pix_fmt))
            enc->bits_per_raw_sample = 0;
        else if (ist)
            enc->bits_per_raw_sample = ist->dec_ctx->bits_per_raw_sample;
        // An avi output gets VFR. Muxers with variable frame rates get VFR, or passthrough when
        // they keep no timestamps. All others get CFR, which becomes VSCFR when the input file has
        // a single stream.
        if (ost.vsync_method == VSYNC_AUTO) {
            const AVOutputFormat* f = of.ctx->oformat;
            if (!std::strcmp(f->name, "avi"))
                ost.vsync_method = VSYNC_VFR;
            else
                ost.vsync_method = (f->flags & AVFMT_VARIABLE_FPS)
                                       ? ((f->flags & AVFMT_NOTIMESTAMPS) ? VSYNC_PASSTHROUGH : VSYNC_VFR)
                                       : VSYNC_CFR;
            if (ist && ost.vsync_method == VSYNC_CFR && session.input_files[size_t(ist->file_index)]->nb_streams == 1)
                ost.vsync_method = VSYNC_VSCFR;
        }
        ost.is_cfr = ost.vsync_method == VSYNC_CFR || ost.vsync_method == VSYNC_VSCFR;
        InitVideoBuffers(ost);
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
        if (sink) {
            enc->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
            enc->sample_rate = av_buffersink_get_sample_rate(sink);
            av_channel_layout_uninit(&enc->ch_layout);
            FailOnError(av_buffersink_get_ch_layout(sink, &enc->ch_layout), "Error opening filters");
        }
        // For example, 48000 Hz gives a time base of 1/48000.
        enc->time_base = AVRational{1, enc->sample_rate};
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        // Subtitles are timed in milliseconds.
        enc->time_base = AVRational{1, 1000};
        if (ist && !enc->width) {
            enc->width = ist->dec_ctx->width;
            enc->height = ist->dec_ctx->height;
        }
        break;
    default:
        Fail("Invalid Media Type");
    }
    ost.mux_timebase = enc->time_base;
    // This runs last, once the encoder flags are final.
    InitTwoPass(ost);
}

// Copies the decoder's subtitle header and opens the encoder, with threads set to "auto" unless
// the user gave a value; the AMR path only records its frame size. It sets the sink's frame size,
// then exports the parameters to the stream.
void Engine::OpenEncoder(OutputStream& ost)
{
    AVCodecContext* enc = ost.enc_ctx.get();
    InputStream* ist = ost.source_index >= 0 ? session.input_streams[size_t(ost.source_index)].get() : nullptr;
    if (ist && ist->dec_ctx && ist->dec_ctx->subtitle_header && enc->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // One extra zeroed byte terminates the copied header.
        enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(size_t(ist->dec_ctx->subtitle_header_size) + 1));
        if (!enc->subtitle_header)
            Fail("can not alloc subtitle header");
        std::memcpy(enc->subtitle_header, ist->dec_ctx->subtitle_header, size_t(ist->dec_ctx->subtitle_header_size));
        enc->subtitle_header_size = ist->dec_ctx->subtitle_header_size;
    }
    if (ost.amr) {
        // Encoded by libopencore-amrnb directly: the context only describes the stream.
        enc->frame_size = TAmrNbEncoder::FrameSamples;
    } else {
        if (!av_dict_get(ost.encoder_opts.Get(), "threads", nullptr, 0))
            av_dict_set(ost.encoder_opts.Out(), "threads", "auto", 0);
        int ret = avcodec_open2(enc, ost.enc, ost.encoder_opts.Out());
        if (ret < 0)
            Fail("Error while opening codec for output stream - maybe incorrect parameters such as bit_rate, rate, "
                 "width or height:" +
                     converter.LastErrorMessage(),
                 ret);
    }
    // frame_size is known only after opening, so the sink's frame size is set again here under the
    // same conditions as in ConfigureFilterGraph.
    if (ost.filter && ost.filter->filter && enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->frame_size > 0 &&
        (ost.amr || !(ost.enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)))
        av_buffersink_set_frame_size(ost.filter->filter, unsigned(enc->frame_size));
    FailOnError(avcodec_parameters_from_context(ost.st->codecpar, enc),
                "Error initializing the output stream codec context.");
    // No libavcodec encoder was opened for AMR, so the codec id and frame size are written into
    // the stream by hand.
    if (ost.amr) {
        ost.st->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
        ost.st->codecpar->frame_size = TAmrNbEncoder::FrameSamples;
    }
    // This time base is the one passed to the muxer; avformat_write_header may still change it.
    ost.st->time_base = enc->time_base;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
        ost.st->avg_frame_rate = ost.frame_rate;
}

// Opens the decoder only for streams marked decoding_needed. It removes "refcounted_frames"
// (setting null deletes the key), asks DVB subtitles for compute_edt unless the user set it, and
// defaults threads to "auto". It then resets next_pts and next_dts to AV_NOPTS_VALUE.
int Engine::InitInputStream(InputStream& ist)
{
    if (!ist.decoding_needed)
        return 0;
    if (!ist.dec) {
        av_log(nullptr, AV_LOG_ERROR, "Decoder not found for input stream\n");
        return AVERROR_DECODER_NOT_FOUND;
    }
    av_dict_set(ist.decoder_opts.Out(), "refcounted_frames", nullptr, 0);  // always reference-counted now
    if (ist.dec->id == AV_CODEC_ID_DVB_SUBTITLE)
        av_dict_set(ist.decoder_opts.Out(), "compute_edt", "1", AV_DICT_DONT_OVERWRITE);
    if (!av_dict_get(ist.decoder_opts.Get(), "threads", nullptr, 0))
        av_dict_set(ist.decoder_opts.Out(), "threads", "auto", 0);
    int ret = avcodec_open2(ist.dec_ctx.get(), ist.dec, ist.decoder_opts.Out());
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while opening decoder for input stream\n");
        return ret;
    }
    ist.decoder_opened = true;
    ist.next_pts = AV_NOPTS_VALUE;
    ist.next_dts = AV_NOPTS_VALUE;
    return 0;
}

// The order matters. Complex graphs are configured before the outputs are set up, since encoder
// set-up reads their sinks. Bitstream filters follow OpenEncoder, since they need the final
// codecpar. Headers are written last, once all parameters and time bases are fixed.
void Engine::InitStreams()
{
    // Outputs of complex graphs with exactly one input take that input's stream as their source.
    for (auto& fg : session.filtergraphs) {
        if (FilterGraphIsSimple(*fg) || fg->inputs.size() != 1)
            continue;
        for (auto& of : fg->outputs) {
            if (!of->ost)
                continue;
            InputStream* ist = fg->inputs[0]->ist;
            // A linear search gives the stream's index, which is stored as both the source and the
            // sync stream.
            for (size_t k = 0; k < session.input_streams.size(); k++)
                if (session.input_streams[k].get() == ist)
                    of->ost->source_index = of->ost->sync_ist = int(k);
        }
    }
    if (options.RateEmu) {
        // One start time is shared by every input stream.
        int64_t now = av_gettime_relative();
        for (auto& ist : session.input_streams)
            ist->start = now;
    }
    for (auto& of : session.output_files)
        if (!of->ctx->nb_streams && !(of->ctx->oformat->flags & AVFMT_NOSTREAMS))
            Fail("Output file does not contain any stream");
    for (auto& fg : session.filtergraphs)
        if (!FilterGraphIsSimple(*fg))
            FailOnError(ConfigureFilterGraph(*fg), "Error configuring filters.");

    for (auto& ost : session.output_streams) {
        if (ost->stream_copy) {
            if (ost->source_index < 0)
                Fail("unknown codec type");
            InitOutputStreamCopy(*ost);
        } else {
            InitOutputStreamEncode(*ost);
        }
    }
    for (auto& ost : session.output_streams) {
        if (ost->encoding_needed)
            OpenEncoder(*ost);
        // Bitstream filters, once the stream's parameters are known.
        if (!ost->bsf_names.empty()) {
            std::string list;
            // Names are joined with commas, for example {"a", "b"} gives "a,b".
            for (size_t k = 0; k < ost->bsf_names.size(); k++)
                list += (k ? "," : "") + ost->bsf_names[k];
            AVBSFContext* bsf = nullptr;
            FailOnError(av_bsf_list_parse_str(list.c_str(), &bsf), "Unknown bitstream filter");
            ost->bsf_ctx.reset(bsf);
            // The filter's input is the stream's parameters; its output parameters and time base
            // then replace the stream's and the mux time base.
            FailOnError(avcodec_parameters_copy(ost->bsf_ctx->par_in, ost->st->codecpar),
                        "error create bitstreamfilter");
            ost->bsf_ctx->time_base_in = ost->mux_timebase;
            FailOnError(av_bsf_init(ost->bsf_ctx.get()), "error create bitstreamfilter");
            FailOnError(avcodec_parameters_copy(ost->st->codecpar, ost->bsf_ctx->par_out),
                        "error create bitstreamfilter");
            ost->mux_timebase = ost->bsf_ctx->time_base_out;
            ost->st->time_base = ost->bsf_ctx->time_base_out;
        }
    }
    for (auto& ist : session.input_streams) {
        // Encoder contexts are closed before Fail when any decoder fails to open.
        if (int ret = InitInputStream(*ist); ret < 0) {
            for (auto& ost : session.output_streams)
                avcodec_close(ost->enc_ctx.get());
            Fail("can not init input stream", ret);
        }
    }
    for (auto& f : session.input_files) {
        AVFormatContext* ic = f->ctx.get();
        // A program is discarded only when every one of its streams is discarded.
        for (unsigned p = 0; p < ic->nb_programs; p++) {
            AVProgram* prog = ic->programs[p];
            AVDiscard discard = AVDISCARD_ALL;
            for (unsigned k = 0; k < prog->nb_stream_indexes; k++)
                if (!session.input_streams[size_t(f->ist_index) + prog->stream_index[k]]->discard) {
                    discard = AVDISCARD_DEFAULT;
                    break;
                }
            prog->discard = discard;
        }
    }
    for (auto& of : session.output_files) {
        int ret = avformat_write_header(of->ctx.get(), of->opts.Out());
        if (ret < 0)
            Fail("Could not write header for output file " + of->name + " (incorrect codec parameters ?)" +
                     converter.LastErrorMessage(),
                 ret);
        of->header_written = true;
    }
    session.transcode_init_done = true;
}

}  // namespace avconv
