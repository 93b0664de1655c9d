// SPDX-License-Identifier: GPL-3.0-or-later
// Simple and complex filter graphs: the chain built around the user's filter text.
#include "engine/AVConverterEngine.h"
#include "ffmpeg/DisplayRotation.h"
#include "engine/FilterGraphText.h"
#include "base/StringFormat.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace avconv {

namespace {

// For the MJPEG and LJPEG encoders, returns a fixed list terminated by AV_PIX_FMT_NONE in place of
// the codec's own list; every other codec gets `def` back unchanged. The arrays are static, so the
// returned pointer stays valid after the call.
const AVPixelFormat* ComplianceNormalPixFmts(const AVCodec* codec, const AVPixelFormat* def)
{
    static const AVPixelFormat mjpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                          AV_PIX_FMT_NONE};
    static const AVPixelFormat ljpeg[] = {AV_PIX_FMT_BGR24,    AV_PIX_FMT_BGRA,     AV_PIX_FMT_BGR0,
                                          AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ422P,
                                          AV_PIX_FMT_NONE};
    if (codec->id == AV_CODEC_ID_MJPEG)
        return mjpeg;
    if (codec->id == AV_CODEC_ID_LJPEG)
        return ljpeg;
    return def;
}

// Walks the encoder's format list and keeps, through av_find_best_pix_fmt_of_2, the best candidate
// so far for `target`. If `target` itself appears, the loop breaks on it and `target` is returned;
// only when the list runs out is the best candidate used. With no codec or no list, `target`
// passes through. Example: target yuv444p with list {yuv420p, nv12}: nothing matches, p reaches
// NONE and the one the library ranks as losing less from yuv444p is returned.
AVPixelFormat ChoosePixelFmt(AVCodecContext* enc, const AVCodec* codec, AVPixelFormat target)
{
    if (codec && codec->pix_fmts) {
        const AVPixelFormat* p = codec->pix_fmts;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(target);
        // An even component count is taken as having alpha: RGBA (4) and gray+alpha (2) count,
        // yuv420p (3) does not. An unknown format gives 0.
        int has_alpha = desc ? desc->nb_components % 2 == 0 : 0;
        AVPixelFormat best = AV_PIX_FMT_NONE;
        if (enc->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL)
            p = ComplianceNormalPixFmts(codec, p);
        for (; *p != AV_PIX_FMT_NONE; p++) {
            best = av_find_best_pix_fmt_of_2(best, *p, target, has_alpha, nullptr);
            if (*p == target)
                break;
        }
        // p stops on NONE only when no entry equalled `target`; after the break it points at
        // `target`, and the code falls through to return it.
        if (*p == AV_PIX_FMT_NONE)
            return best;
    }
    return target;
}

// Builds the argument of the output's format filter. It is one name when the encoder context
// already has a pix_fmt (adjusted by ChoosePixelFmt), every format the encoder lists joined by
// JoinBar when it has none, and empty otherwise, in which case no format filter is added.
std::string ChoosePixFmts(OutputStream& ost)
{
    // The "strict" option is applied to the context now, before the encoder is opened, because
    // strict_std_compliance decides just below whether the MJPEG/LJPEG list replaces the encoder's
    // own.
    const AVDictionaryEntry* strict = av_dict_get(ost.encoder_opts.Get(), "strict", nullptr, 0);
    if (strict)
        av_opt_set(ost.enc_ctx.get(), "strict", strict->value, 0);
    if (ost.enc_ctx->pix_fmt != AV_PIX_FMT_NONE) {
        const char* n = av_get_pix_fmt_name(ChoosePixelFmt(ost.enc_ctx.get(), ost.enc, ost.enc_ctx->pix_fmt));
        // av_get_pix_fmt_name gives null for a format without a name; the empty string then
        // suppresses the format filter.
        return n ? n : "";
    }
    if (ost.enc && ost.enc->pix_fmts) {
        const AVPixelFormat* p = ost.enc->pix_fmts;
        if (ost.enc_ctx->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL)
            p = ComplianceNormalPixFmts(ost.enc, p);
        std::vector<std::string> names;
        for (; *p != AV_PIX_FMT_NONE; p++)
            names.push_back(av_get_pix_fmt_name(*p));
        return filtertext::JoinBar(names);
    }
    return "";
}

// Layouts of encoders that list none but take only some: the AAC encoder writes any layout other than
// its standard ones with a program configuration that players and probes show as "unknown" (5.1 with
// side channels, as AC-3 and DTS sources have); Opus takes surround only in the Vorbis orders; Windows
// Media Audio takes at most two channels. The
// filter turns the sound into the nearest of them. Empty: any layout.
std::vector<uint64_t> UnlistedLayouts(AVCodecID encoder)
{
    switch (encoder) {
    case AV_CODEC_ID_AAC:
        return {AV_CH_LAYOUT_MONO,         AV_CH_LAYOUT_STEREO,       AV_CH_LAYOUT_SURROUND, AV_CH_LAYOUT_4POINT0,
                AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK, AV_CH_LAYOUT_7POINT1};
    // Opus takes more than two channels only in the Vorbis channel orders.
    case AV_CODEC_ID_OPUS:
        return {AV_CH_LAYOUT_MONO,         AV_CH_LAYOUT_STEREO,       AV_CH_LAYOUT_SURROUND, AV_CH_LAYOUT_QUAD,
                AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK, AV_CH_LAYOUT_6POINT1,  AV_CH_LAYOUT_7POINT1};
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
        return {AV_CH_LAYOUT_MONO, AV_CH_LAYOUT_STEREO};
    default:
        return {};
    }
}

// Only native-order layouts carry a bit mask. Custom, unspecified or ambisonic orders give 0,
// which the callers treat as "no usable mask". Example: native stereo gives AV_CH_LAYOUT_STEREO;
// two channels in unspecified order give 0.
uint64_t LayoutMask(const AVChannelLayout& l)
{
    return l.order == AV_CHANNEL_ORDER_NATIVE ? l.u.mask : 0;
}

// The end of a chain of filters being built: the filter and its output pad that the next filter
// takes as input.
struct ChainEnd {
    AVFilterContext* filter;
    // Filters appended by AppendFilter always expose their output at pad 0; a chain that starts at
    // a parsed graph's open output keeps that output's pad index.
    unsigned pad;
};

// Creates a filter of the kind `kind` named `name` in `graph`; empty arguments are given as none.
int CreateFilter(AVFilterGraph* graph, AVFilterContext** filter, const char* kind, const std::string& name,
                 const std::string& args)
{
    // The created filter belongs to `graph` and is freed with it; callers keep only the raw
    // context pointer.
    return avfilter_graph_create_filter(filter, avfilter_get_by_name(kind), name.c_str(),
                                        args.empty() ? nullptr : args.c_str(), nullptr, graph);
}

// Creates a filter (as CreateFilter) and links the chain's end to its first input; it becomes the
// chain's end.
int AppendFilter(AVFilterGraph* graph, ChainEnd& end, const char* kind, const std::string& name,
                 const std::string& args)
{
    AVFilterContext* filter = nullptr;
    int ret = CreateFilter(graph, &filter, kind, name, args);
    if (ret < 0)
        return ret;
    if ((ret = avfilter_link(end.filter, end.pad, filter, 0)) < 0)
        return ret;
    // `end` moves only after both creation and linking succeed, so on an error it still names the
    // last filter that was linked.
    end = {filter, 0};
    return 0;
}

}  // namespace

// Builds a network with one input and one output joining `ist` to `ost`. It registers the pointers
// both ways (ost->filter, ist->filters) and hands ownership to session.filtergraphs. The index
// equals the network's position in that list and is later used in the input filter's name. No
// AVFilterGraph is allocated here; ConfigureFilterGraph does that.
FilterNetwork* Engine::NewSimpleGraph(InputStream* ist, OutputStream* ost)
{
    auto fg = std::make_unique<FilterNetwork>();
    fg->index = int(session.filtergraphs.size());
    auto of = std::make_unique<OutputFilter>();
    of->ost = ost;
    of->graph = fg.get();
    // The output side takes its type from the encoder context, and the input side (below) from the
    // demuxed stream's parameters.
    of->type = ost->enc_ctx->codec_type;
    ost->filter = of.get();
    fg->outputs.push_back(std::move(of));
    auto inf = std::make_unique<InputFilter>();
    inf->ist = ist;
    inf->graph = fg.get();
    inf->type = ist->st->codecpar->codec_type;
    ist->filters.push_back(inf.get());
    fg->inputs.push_back(std::move(inf));
    // The pointer is taken before the move into the session vector; moving a unique_ptr keeps the
    // object's address, so `p` stays valid.
    FilterNetwork* p = fg.get();
    session.filtergraphs.push_back(std::move(fg));
    return p;
}

// Resolves one open input pad of a complex graph to an input stream, marks that stream for
// decoding and adds an InputFilter for it to `fg`. A labelled pad names a file index followed by
// an optional stream specifier. An unlabelled one takes the first input stream of the pad's type
// that is still discarded, that is, not yet claimed. Any mismatch ends in Fail.
void Engine::BindComplexInput(FilterNetwork& fg, AVFilterInOut* in)
{
    AVMediaType type = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
        Fail("Only video and audio filters supported currently.");
    InputStream* ist = nullptr;
    if (in->name) {
        char* p = nullptr;
        // strtol with base 0 accepts decimal, 0x hex or leading-0 octal, and `p` stops after the
        // digits. Example: label "0:v:1" gives file 0, with p at ":v:1", so the specifier checked
        // below is "v:1".
        long file_idx = std::strtol(in->name, &p, 0);
        if (file_idx < 0 || file_idx >= long(session.input_files.size()))
            Fail("Invalid file index in filtergraph description");
        InputFile& f = *session.input_files[size_t(file_idx)];
        AVFormatContext* ctx = f.ctx.get();
        for (unsigned i = 0; i < ctx->nb_streams; i++) {
            AVStream* st = ctx->streams[i];
            // Only streams of the pad's media type are tried, so a specifier cannot bind an audio
            // pad to a video stream.
            if (st->codecpar->codec_type != type)
                continue;
            if (avformat_match_stream_specifier(ctx, st, *p == ':' ? p + 1 : p) == 1) {
                // A file's streams sit in session.input_streams from its ist_index onward, so its
                // stream i is entry ist_index + i.
                ist = session.input_streams[size_t(f.ist_index) + i].get();
                break;
            }
        }
        if (!ist)
            Fail("Steram specifier in filtergraph description");
    } else {
        for (auto& cand : session.input_streams)
            if (cand->st->codecpar->codec_type == type && cand->discard) {
                ist = cand.get();
                break;
            }
        if (!ist)
            Fail("cannot find a matching stream for unlabeled input pad on filter");
    }
    // Both this program's own flag and the demuxer-level AVStream discard are reset, so the
    // stream's packets are read and decoded.
    ist->discard = false;
    ist->decoding_needed = true;
    ist->st->discard = AVDISCARD_DEFAULT;
    auto inf = std::make_unique<InputFilter>();
    inf->ist = ist;
    inf->graph = &fg;
    inf->type = type;
    ist->filters.push_back(inf.get());
    fg.inputs.push_back(std::move(inf));
}

// Parses graph_desc in a graph that is discarded afterwards, only to learn its open pads. The
// inputs are bound to streams now; the outputs become OutputFilters with no output stream, which
// ConnectComplexOutput attaches later. This must run before ConfigureFilterGraph, which parses the
// same text again into fg.graph.
void Engine::InitComplexFilterGraph(FilterNetwork& fg)
{
    // This graph only names the pads; it is parsed again when it is configured at stream
    // initialisation, and freed here with the input pads.
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph)
        Fail("Can not allocate memory for filter graph");
    AVFilterInOut *parsedInputs = nullptr, *parsedOutputs = nullptr;
    int ret = avfilter_graph_parse2(graph.get(), fg.graph_desc.c_str(), &parsedInputs, &parsedOutputs);
    // The lists are wrapped before `ret` is checked, so whatever the parse returned is owned by
    // the wrappers.
    FilterInOutPtr inputs(parsedInputs), outputs(parsedOutputs);
    if (ret < 0)
        Fail("Error configuring filters.", ret);
    for (AVFilterInOut* cur = inputs.get(); cur; cur = cur->next)
        BindComplexInput(fg, cur);
    // Each output pad becomes a pending output filter that owns it.
    for (AVFilterInOut* cur = outputs.release(); cur;) {
        auto of = std::make_unique<OutputFilter>();
        of->graph = &fg;
        of->type = avfilter_pad_get_type(cur->filter_ctx->output_pads, cur->pad_idx);
        AVFilterInOut* next = cur->next;
        cur->next = nullptr;
        of->out_tmp.reset(cur);
        fg.outputs.push_back(std::move(of));
        cur = next;
    }
}

// Creates a new stream in `of` of the pad's media type and links the pending OutputFilter and that
// stream to each other. Types other than video and audio fail. A stream set to stream copy is
// refused, because a filter's output has to be encoded.
void Engine::ConnectComplexOutput(OutputFilter& ofilter, OutputFile& of)
{
    OutputStream* ost = nullptr;
    switch (ofilter.type) {
    case AVMEDIA_TYPE_VIDEO:
        ost = NewOutputStream(of, AVMEDIA_TYPE_VIDEO, -1);
        break;
    case AVMEDIA_TYPE_AUDIO:
        ost = NewOutputStream(of, AVMEDIA_TYPE_AUDIO, -1);
        break;
    default:
        Fail("Only video and audio filters are supported");
    }
    ost->filter = &ofilter;
    ofilter.ost = ost;
    if (ost->stream_copy)
        Fail("Stream copy requested for output stream");
}

// Allocates the real graph and parses either the output stream's filter text (simple) or
// graph_desc (complex). It puts a buffer source before each matched open input and a sink after
// each open output that has a stream, then configures the graph. For audio encoders with a fixed
// frame size, the sink is made to deliver frames of exactly that size. It returns a negative
// AVERROR; allocation failure and a wrong pad count in a simple graph go through Fail.
int Engine::ConfigureFilterGraph(FilterNetwork& fg)
{
    bool simple = FilterGraphIsSimple(fg);
    fg.graph.reset(avfilter_graph_alloc());
    if (!fg.graph)
        Fail("Can not allocate memory for filter graph");
    const char* desc = simple ? fg.outputs[0]->ost->avfilter.c_str() : fg.graph_desc.c_str();
    if (simple) {
        OutputStream& ost = *fg.outputs[0]->ost;
        std::string sws = filtertext::GraphScalerOptions(ost.sws_flags);
        // av_strdup is used because the graph releases scale_sws_opts with av_free when it is
        // freed.
        fg.graph->scale_sws_opts = av_strdup(sws.c_str());
        // A "threads" encoder option is applied to the filter graph too, so filtering uses the
        // same thread count.
        const AVDictionaryEntry* e = av_dict_get(ost.encoder_opts.Get(), "threads", nullptr, 0);
        if (e)
            av_opt_set(fg.graph.get(), "threads", e->value, 0);
        const AVClass* cc = avcodec_get_class();
        // AV_OPT_SEARCH_FAKE_OBJ lets the codec class be searched without a context; the option is
        // set only when this libavcodec build knows it.
        if (av_opt_find(&cc, "side_data_only_packets", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(ost.encoder_opts.Out(), "side_data_only_packets", "1", 0);
    }
    AVFilterInOut *parsedInputs = nullptr, *parsedOutputs = nullptr;
    int ret = avfilter_graph_parse2(fg.graph.get(), desc, &parsedInputs, &parsedOutputs);
    FilterInOutPtr inputs(parsedInputs), outputs(parsedOutputs);
    if (ret < 0)
        return ret;
    // A simple graph's text must leave exactly one open input and one open output. "scale=640:-1"
    // passes; "split", which leaves two outputs, is refused.
    if (simple && (!inputs || inputs->next || !outputs || outputs->next))
        Fail("simple filtergraph does not have exactly one input and output");
    size_t i = 0;
    // Parsed pads and fg.inputs are paired by position; pads beyond fg.inputs.size() are not
    // connected here.
    for (AVFilterInOut* cur = inputs.get(); cur; cur = cur->next, i++) {
        if (i >= fg.inputs.size())
            break;
        if ((ret = ConfigureInputFilter(fg, *fg.inputs[i], cur)) < 0)
            return ret;
    }
    // The AVFilterInOut nodes only describe pads and can go now; the filters they point at stay in
    // the graph.
    inputs.reset();
    i = 0;
    for (AVFilterInOut* cur = outputs.get(); cur; cur = cur->next, i++) {
        // Output pads whose OutputFilter has no output stream yet are skipped.
        if (i >= fg.outputs.size() || !fg.outputs[i]->ost)
            continue;
        if ((ret = ConfigureOutputFilter(fg, *fg.outputs[i], cur)) < 0)
            return ret;
    }
    outputs.reset();
    // avfilter_graph_config negotiates formats across the whole graph; only after it do the sinks
    // report size, format and rate.
    if ((ret = avfilter_graph_config(fg.graph.get(), nullptr)) < 0)
        return ret;
    // Example: an AAC encoder with frame_size 1024 and no variable-frame-size capability makes the
    // sink hand out 1024-sample frames. OpenEncoder sets the same after the encoder is opened,
    // when frame_size is filled in.
    for (auto& of : fg.outputs) {
        OutputStream* ost = of->ost;
        if (ost && of->filter && ost->enc_ctx->codec_type == AVMEDIA_TYPE_AUDIO && ost->enc_ctx->frame_size > 0 &&
            ((ost->enc && !(ost->enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) || ost->amr))
            av_buffersink_set_frame_size(of->filter, unsigned(ost->enc_ctx->frame_size));
    }
    return 0;
}

// A decoder is required, since the source filters take decoded frames. The branch is chosen by the
// pad's type, and each branch checks that the stream's own type matches.
int Engine::ConfigureInputFilter(FilterNetwork& fg, InputFilter& ifilter, AVFilterInOut* in)
{
    if (!ifilter.ist->dec) {
        av_log(nullptr, AV_LOG_ERROR, "No decoder for stream #%d:%d, filtering impossible\n", ifilter.ist->file_index,
               ifilter.ist->st->index);
        return AVERROR_DECODER_NOT_FOUND;
    }
    AVMediaType type = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
    return type == AVMEDIA_TYPE_VIDEO   ? ConfigureInputVideoFilter(fg, ifilter, in)
           : type == AVMEDIA_TYPE_AUDIO ? ConfigureInputAudioFilter(fg, ifilter, in)
                                        : AVERROR(EINVAL);
}

// Creates a buffer source from the stream's resample size and format, time base, aspect ratio and
// rate. It then chains, in this order, the upright, forced-rate, deinterlace and start-trim
// filters, and finally links the chain into the pad of the parsed graph.
int Engine::ConfigureInputVideoFilter(FilterNetwork& fg, InputFilter& ifilter, AVFilterInOut* in)
{
    InputStream& ist = *ifilter.ist;
    InputFile& f = *session.input_files[size_t(ist.file_index)];
    if (ist.st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot connect video filter to audio input\n");
        return AVERROR(EINVAL);
    }
    // With a forced input rate, the time base is its inverse, for example 25/1 gives 1/25. The
    // setpts=N filter below then stamps frames one tick apart. Without a forced rate, the stream's
    // own time base is used.
    AVRational tb = ist.framerate.num ? av_inv_q(ist.framerate) : ist.st->time_base;
    AVRational fr = ist.framerate;
    if (!fr.num)
        fr = av_guess_frame_rate(f.ctx.get(), ist.st, nullptr);
    // The container's aspect ratio wins over the decoder's. A zero denominator becomes 0/1, so the
    // buffer arguments never carry a zero denominator.
    AVRational sar = ist.st->sample_aspect_ratio.num ? ist.st->sample_aspect_ratio : ist.dec_ctx->sample_aspect_ratio;
    if (!sar.den)
        sar = AVRational{0, 1};
    // The flag value passed to the buffer source gains an extra bit when the decoder runs
    // bit-exact.
    int swsFlags = 2 + ((ist.dec_ctx->flags & AV_CODEC_FLAG_BITEXACT) ? 524288 : 0);
    std::string args = filtertext::VideoBufferArgs(ist.resample_width, ist.resample_height, ist.resample_pix_fmt,
                                                   tb.num, tb.den, sar.num, sar.den, swsFlags, fr.num, fr.den);
    int ret = CreateFilter(fg.graph.get(), &ifilter.filter, "buffer",
                           filtertext::InputFilterName(fg.index, ist.file_index, ist.st->index), args);
    if (ret < 0)
        return ret;
    ChainEnd end{ifilter.filter, 0};
    // A picture stored turned (phones note the turn in the display matrix) is turned upright first, as
    // the ffmpeg tool does, so the user's edits and the output size apply to what a player shows.
    for (const auto& [filterName, filterArgs] : display::UprightFilters(display::StreamMatrix(ist.st)))
        if ((ret = AppendFilter(fg.graph.get(), end, filterName.c_str(),
                                filtertext::UprightFilterName(filterName, ist.file_index, ist.st->index), filterArgs)) <
            0)
            return ret;
    // setpts=N renumbers frames 0, 1, 2, … in the 1/rate time base chosen above, giving a constant
    // rate whatever the source timestamps were. It is added only for a forced input rate.
    if (ist.framerate.num &&
        (ret = AppendFilter(fg.graph.get(), end, "setpts",
                            filtertext::ForceCfrFilterName(ist.file_index, ist.st->index), "N")) < 0)
        return ret;
    // Only pictures flagged as interlaced are deinterlaced; progressive ones pass through untouched, so
    // a phone or screen recording keeps its sharpness and does not pay for the filter.
    if (options.VideoOptions().Deinterlace &&
        (ret = AppendFilter(fg.graph.get(), end, "yadif",
                            filtertext::DeinterlaceFilterName(ist.file_index, ist.st->index),
                            filtertext::kDeinterlaceArgs)) < 0)
        return ret;
    // The trim is added only when the stream's file was seeked; its arguments come from the input
    // timestamp offset.
    if (StartTrimmed(ist) && (ret = AppendFilter(fg.graph.get(), end, "trim",
                                                 filtertext::StartTrimFilterName("trim", ist.file_index, ist.st->index),
                                                 filtertext::StartTrimArgs(options.InputTSOffset))) < 0)
        return ret;
    return avfilter_link(end.filter, end.pad, in->filter_ctx, unsigned(in->pad_idx));
}

// Creates an abuffer source from the stream's resample sample format, rate and layout, adds an
// atrim when the file was seeked, and links the chain to the parsed pad.
int Engine::ConfigureInputAudioFilter(FilterNetwork& fg, InputFilter& ifilter, AVFilterInOut* in)
{
    InputStream& ist = *ifilter.ist;
    if (ist.st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot connect audio filter to non audio input\n");
        return AVERROR(EINVAL);
    }
    // A sample format without a name is passed as "none". A non-native layout has mask 0 and is
    // then described only by its channel count.
    const char* fmtName = av_get_sample_fmt_name(AVSampleFormat(ist.resample_sample_fmt));
    std::string args =
        filtertext::AudioBufferArgs(1, ist.resample_sample_rate, ist.resample_sample_rate, fmtName ? fmtName : "none",
                                    LayoutMask(ist.resample_ch_layout), ist.resample_ch_layout.nb_channels);
    int ret = CreateFilter(fg.graph.get(), &ifilter.filter, "abuffer",
                           filtertext::InputFilterName(fg.index, ist.file_index, ist.st->index), args);
    if (ret < 0)
        return ret;
    ChainEnd end{ifilter.filter, 0};
    if (StartTrimmed(ist) &&
        (ret = AppendFilter(fg.graph.get(), end, "atrim",
                            filtertext::StartTrimFilterName("atrim", ist.file_index, ist.st->index),
                            filtertext::StartTrimArgs(options.InputTSOffset))) < 0)
        return ret;
    return avfilter_link(end.filter, end.pad, in->filter_ctx, unsigned(in->pad_idx));
}

// True when the stream's input file was seeked; both the video and the audio chain then add a
// start trim.
bool Engine::StartTrimmed(const InputStream& ist) const
{
    return session.input_files[size_t(ist.file_index)]->seeked;
}

// Returns the rate an fps filter should enforce, or 0/0 for no fps filter. The source is the
// output's source stream, else the graph's only input, else none. The wanted rate is the user's or
// the source's, passed through EncoderFrameRate. Example: source 25/1 into an encoder listing
// {24/1, 30/1} gives 24/1, which differs, so a filter is added. 25/1 into an encoder with no list
// comes back equal and, with no user rate, yields 0/0.
AVRational Engine::ConvertedFrameRate(const FilterNetwork& fg, const OutputStream& ost) const
{
    const InputStream* ist = ost.source_index >= 0   ? session.input_streams[size_t(ost.source_index)].get()
                             : fg.inputs.size() == 1 ? fg.inputs[0]->ist
                                                     : nullptr;
    AVRational source{0, 1};
    if (ist && ist->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        source = ist->framerate.num
                     ? ist->framerate
                     : av_guess_frame_rate(session.input_files[size_t(ist->file_index)]->ctx.get(), ist->st, nullptr);
    const AVRational wanted = ost.frame_rate.num ? ost.frame_rate : source;
    // A zero term, for example no video source and no user rate, leaves nothing to enforce.
    if (!wanted.num || !wanted.den)
        return {0, 0};
    const AVRational rate = EncoderFrameRate(ost, wanted);
    if (!ost.frame_rate.num && av_cmp_q(rate, source) == 0)
        return {0, 0};
    return rate;
}

int Engine::ConfigureOutputFilter(FilterNetwork& fg, OutputFilter& ofilter, AVFilterInOut* out)
{
    AVMediaType type = avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx);
    return type == AVMEDIA_TYPE_VIDEO   ? ConfigureOutputVideoFilter(fg, ofilter, out)
           : type == AVMEDIA_TYPE_AUDIO ? ConfigureOutputAudioFilter(fg, ofilter, out)
                                        : AVERROR(EINVAL);
}

// Creates the buffersink, then appends fps, scale and format filters after the parsed graph's open
// output, in that order, and finally links the chain into the sink.
int Engine::ConfigureOutputVideoFilter(FilterNetwork& fg, OutputFilter& ofilter, AVFilterInOut* out)
{
    OutputStream& ost = *ofilter.ost;
    // The chain starts at the parsed graph's own open output pad, which need not be pad 0.
    ChainEnd end{out->filter_ctx, unsigned(out->pad_idx)};
    int ret = CreateFilter(fg.graph.get(), &ofilter.filter, "buffersink",
                           filtertext::OutputFilterName(ost.file_index, ost.index), "");
    if (ret < 0)
        return ret;
    const AVRational rate = ConvertedFrameRate(fg, ost);
    // This is true exactly when an fps filter is in this output's chain.
    ost.rate_filtered = rate.num != 0;
    if (ost.rate_filtered &&
        (ret = AppendFilter(fg.graph.get(), end, "fps", filtertext::FrameRateFilterName(ost.file_index, ost.index),
                            movelta::Fmt("fps=%d/%d", rate.num, rate.den))) < 0)
        return ret;
    // The scaler is added when either dimension is set; ScaleArgs receives both values, including
    // one that is zero.
    if ((ost.enc_ctx->width || ost.enc_ctx->height) &&
        (ret = AppendFilter(fg.graph.get(), end, "scale", filtertext::ScalerFilterName(ost.file_index, ost.index),
                            filtertext::ScaleArgs(ost.enc_ctx->width, ost.enc_ctx->height, ost.sws_flags))) < 0)
        return ret;
    std::string pix_fmts = ChoosePixFmts(ost);
    // No format filter is added when ChoosePixFmts finds neither a set pix_fmt nor a list from the
    // encoder.
    if (!pix_fmts.empty() && (ret = AppendFilter(fg.graph.get(), end, "format", "format", pix_fmts)) < 0)
        return ret;
    return avfilter_link(end.filter, end.pad, ofilter.filter, 0);
}

// Creates an abuffersink and constrains its input with an aformat filter built from the encoder's
// format, rate and layout. An avi output also gets an aresample before the aformat.
int Engine::ConfigureOutputAudioFilter(FilterNetwork& fg, OutputFilter& ofilter, AVFilterInOut* out)
{
    OutputStream& ost = *ofilter.ost;
    AVCodecContext* enc = ost.enc_ctx.get();
    ChainEnd end{out->filter_ctx, unsigned(out->pad_idx)};
    int ret = CreateFilter(fg.graph.get(), &ofilter.filter, "abuffersink",
                           filtertext::OutputFilterName(ost.file_index, ost.index), "");
    if (ret < 0)
        return ret;
    // Letting the sink accept any channel count leaves the channel constraint to the aformat
    // filter alone.
    if ((ret = av_opt_set_int(ofilter.filter, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN)) < 0)
        return ret;
    // An unspecified order with n channels becomes the default native layout for n. For example, 6
    // channels become 5.1, which has a mask and so can be requested exactly below.
    if (enc->ch_layout.nb_channels && enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        int n = enc->ch_layout.nb_channels;
        av_channel_layout_uninit(&enc->ch_layout);
        av_channel_layout_default(&enc->ch_layout, n);
    }
    std::string fmts, rates, layouts;
    // For each of format, rate and layout, a value fixed on the encoder context wins; otherwise
    // everything the encoder lists is joined with JoinBar; otherwise the text stays empty.
    if (enc->sample_fmt != AV_SAMPLE_FMT_NONE) {
        fmts = av_get_sample_fmt_name(enc->sample_fmt);
    } else if (ost.enc && ost.enc->sample_fmts) {
        std::vector<std::string> v;
        for (const AVSampleFormat* p = ost.enc->sample_fmts; *p != AV_SAMPLE_FMT_NONE; p++)
            v.push_back(av_get_sample_fmt_name(*p));
        fmts = filtertext::JoinBar(v);
    }
    if (enc->sample_rate) {
        rates = std::to_string(enc->sample_rate);
    } else if (ost.enc && ost.enc->supported_samplerates) {
        std::vector<std::string> v;
        // supported_samplerates ends with a zero entry.
        for (const int* p = ost.enc->supported_samplerates; *p; p++)
            v.push_back(std::to_string(*p));
        rates = filtertext::JoinBar(v);
    }
    if (enc->ch_layout.nb_channels && LayoutMask(enc->ch_layout)) {
        layouts = filtertext::LayoutText(LayoutMask(enc->ch_layout));
    } else if (ost.enc && ost.enc->ch_layouts) {
        std::vector<std::string> v;
        // The ch_layouts list ends with an entry of zero channels; entries without a native mask
        // are skipped.
        for (const AVChannelLayout* p = ost.enc->ch_layouts; p->nb_channels; p++)
            if (LayoutMask(*p))
                v.push_back(filtertext::LayoutText(LayoutMask(*p)));
        layouts = filtertext::JoinBar(v);
    } else if (ost.enc) {
        std::vector<std::string> v;
        // With no layout list from the encoder, UnlistedLayouts supplies one. For WMA it gives
        // mono and stereo, so a 5.1 source is mixed down to one of them.
        for (uint64_t mask : UnlistedLayouts(ost.enc->id))
            v.push_back(filtertext::LayoutText(mask));
        layouts = filtertext::JoinBar(v);
    }
    // AVI keeps no times for sound: it plays from the file's start. Sound that starts later than the
    // picture (a source whose sound decoder gives its first samples late, as Windows Media Audio does)
    // is led in with silence, and gaps are filled, so that it stays with the picture.
    if (!std::strcmp(session.output_files[size_t(ost.file_index)]->ctx->oformat->name, "avi") &&
        (ret = AppendFilter(fg.graph.get(), end, "aresample",
                            filtertext::SoundFromStartFilterName(ost.file_index, ost.index), "async=1:first_pts=0")) <
            0)
        return ret;
    std::string args = filtertext::AudioFormatArgs(fmts, rates, layouts);
    // When the text is not empty, it ends with a separator, which is removed before the aformat
    // filter is created.
    if (!args.empty()) {
        args.pop_back();  // the trailing ':' separator
        if ((ret = AppendFilter(fg.graph.get(), end, "aformat",
                                filtertext::AudioFormatFilterName(ost.file_index, ost.index), args)) < 0)
            return ret;
    }
    return avfilter_link(end.filter, end.pad, ofilter.filter, 0);
}

}  // namespace avconv
