// SPDX-License-Identifier: GPL-3.0-or-later
// Set-up of a conversion: order of work, opening the inputs and the stream maps.
#include "base/StringFormat.h"
#include "engine/AVConverterEngine.h"
#include "ffmpeg/CodecOptions.h"
#include "ffmpeg/StreamProtocol.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace avconv {

namespace {
using movelta::Fmt;
using movelta::Trim;

// FFmpeg calls this during blocking opening, probing and reading. A nonzero return aborts that
// operation, so a stop request also ends a wait inside the library. OpenInputFile sets opaque to
// the converter.
int InterruptCallback(void* opaque)
{
    return static_cast<TAVConverter*>(opaque)->StopRequested() ? 1 : 0;
}

// How many packets are read after a seek to find the first key picture.
constexpr int kMaxPacketsToKeyPicture = 2000;
// How far before the start a seek goes back at first when it landed after it (microseconds); doubled per try.
constexpr int64_t kSeekBackStep = 500000;
// Number of further seeks back that SeekForStart makes. With the 0.5 s step doubling each try, the
// added margins are 0.5, 1, 2, 4, 8 and 16 s, so the start can move back by 31.5 s plus the
// overshoots found.
constexpr int kMaxSeekTries = 6;
// Pictures a key picture known only by its decoding time is taken to be shown after it, and that time
// when the frame rate is unknown (microseconds).
constexpr int kAssumedReorder = 3;
// Used when neither the average nor the real frame rate of the stream has a positive numerator.
constexpr int64_t kUnknownRateReorder = 200000;

// After a seek: when the first key picture of stream vi is shown (microseconds, the file's timeline), or
// AV_NOPTS_VALUE when none comes within a few thousand packets.
int64_t FirstKeyPictureTime(AVFormatContext* ic, int vi)
{
    // The packet is owned by PacketPtr and freed on every return path.
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return AV_NOPTS_VALUE;
    const AVStream* st = ic->streams[vi];
    // At most 2000 packets of any stream are read. A read error or the end of the file ends the
    // loop with AV_NOPTS_VALUE.
    for (int n = 0; n < kMaxPacketsToKeyPicture && av_read_frame(ic, pkt.get()) >= 0; n++) {
        const bool key = pkt->stream_index == vi && (pkt->flags & AV_PKT_FLAG_KEY);
        const int64_t pts = pkt->pts, dts = pkt->dts;
        // The times are copied first because unreferencing resets the packet's fields.
        av_packet_unref(pkt.get());
        if (!key)
            continue;
        if (pts != AV_NOPTS_VALUE)
            return av_rescale_q(pts, st->time_base, AV_TIME_BASE_Q);
        if (dts == AV_NOPTS_VALUE)
            return AV_NOPTS_VALUE;
        // Only decoded at dts: shown after the pictures that are decoded after it but shown before it
        // (reckoned generously; a key picture found too late only costs a step further back).
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        // Example: at 25 fps with video_delay 2, max(2, 3) = 3 pictures, and 3 × 1/25 s gives
        // 120000 µs added to the decoding time.
        int64_t reorder = rate.num > 0 ? av_rescale_q(std::max(st->codecpar->video_delay, kAssumedReorder),
                                                      av_inv_q(rate), AV_TIME_BASE_Q)
                                       : kUnknownRateReorder;
        return av_rescale_q(dts, st->time_base, AV_TIME_BASE_Q) + reorder;
    }
    return AV_NOPTS_VALUE;
}

// Seeks to timestamp so that a picture can be decoded from it on. Formats without an index of key pictures
// (MPEG program streams, transport streams) land on any packet near the time, and their picture would
// start at the next key picture, after the sound; then the seek goes back until a key picture comes at
// or before the time. What is decoded before it is dropped as before any start.
int SeekForStart(AVFormatContext* ic, int64_t timestamp)
{
    // The first seek uses the backward flag; indexed formats land at or before the time, others
    // land near it.
    int ret = av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD);
    if (ret < 0)
        return ret;
    const int vi = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The correction is skipped for files without video, for video that is only an attached cover
    // picture, and for input that cannot seek normally. The first seek then stands.
    if (vi < 0 || (ic->streams[vi]->disposition & AV_DISPOSITION_ATTACHED_PIC) || !ic->pb ||
        !(ic->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return ret;
    // The search never goes before the file's start, or before 0 when that start is unknown.
    const int64_t earliest = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    int64_t seekTo = timestamp, back = kSeekBackStep;
    // Once seekTo reaches earliest, nothing earlier can be tried, so the loop ends.
    for (int tries = 0; tries < kMaxSeekTries && seekTo > earliest; tries++) {
        const int64_t key = FirstKeyPictureTime(ic, vi);
        // A key picture at or before the start is success. When no key picture is found, going
        // back further is not tried.
        if (key == AV_NOPTS_VALUE || key <= timestamp)
            break;
        // Example: start 10 s, key picture found at 11.2 s, back 0.5 s gives seekTo = 10 − 1.2 −
        // 0.5 = 8.3 s. The next try subtracts its overshoot and 1 s from 8.3 s.
        seekTo = std::max(earliest, seekTo - (key - timestamp) - back);
        back *= 2;
        if (av_seek_frame(ic, -1, seekTo, AVSEEK_FLAG_BACKWARD) < 0) {
            // After a failed seek the last seek below goes back to the requested time.
            seekTo = timestamp;
            break;
        }
    }
    // Logged only when the start had to move back.
    if (seekTo != timestamp)
        av_log(nullptr, AV_LOG_VERBOSE, "seeking to %0.3f s for a key picture before the start at %0.3f s\n",
               seekTo / 1e6, timestamp / 1e6);
    // Reading for the key picture moved on: go back to where reading starts.
    return av_seek_frame(ic, -1, seekTo, AVSEEK_FLAG_BACKWARD);
}
}  // namespace

// Order matters here. Inputs open before the stream maps, which check indices against them.
// Complex graphs are built only after all input streams exist. Outputs open last.
void Engine::Setup()
{
    if (converter.InputFiles.Empty())
        Fail("At least one input file must be specified");
    // Only a non-empty value other than "live" is looked up as a muxer; for "live"
    // forced_output_format stays null.
    std::string ofmt = Trim(options.OutputFormat);
    if (!options.OutputFormat.empty() && ofmt != "live") {
        session.forced_output_format = av_guess_format(options.OutputFormat.c_str(), nullptr, nullptr);
        if (!session.forced_output_format)
            Fail(Fmt("Unknown Output format %s", options.OutputFormat.c_str()));
    }

    // The input option lines fill both sets before any input opens. OpenInputFile empties both
    // sets when it finishes.
    ParseOptionLines(options.InputOptions.Lines(), session.codec_opts.Out(), session.format_opts.Out());
    for (int i = 0; i < converter.InputFiles.Count(); i++) {
        // input_in_focus lets FileInFocus name the input being opened when one of these calls
        // fails.
        session.input_in_focus = i;
        OpenInputFile(i);
    }
    session.input_in_focus = -1;
    // Needs every input open: map lines are checked against input_files and matched against their
    // streams.
    BuildStreamMaps();

    // Bitrates and the thread count are passed as advanced options. A thread count of 1 is not
    // passed.
    if (options.AudioOptions().Bitrate)
        options.SetAdvancedOption("ab", std::to_string(options.AudioOptions().Bitrate));
    if (options.VideoOptions().Bitrate)
        options.SetAdvancedOption("b", std::to_string(options.VideoOptions().Bitrate));
    if (options.ThreadCount != 1)
        options.SetAdvancedOption("threads", std::to_string(options.ThreadCount));

    // Each complex filter description becomes a FilterNetwork numbered by its position. Its graph
    // is built further down, after the input streams exist.
    for (int i = 0; i < options.FilterOptions().ComplexFilters.Count(); i++) {
        auto fg = std::make_unique<FilterNetwork>();
        fg->index = int(session.filtergraphs.size());
        fg->graph_desc = options.FilterOptions().ComplexFilters[i];
        session.filtergraphs.push_back(std::move(fg));
    }

    // Parsed after all inputs are open and their option sets emptied, so these options reach only
    // the outputs.
    ParseOptionLines(options.OutputOptions.Lines(), session.codec_opts.Out(), session.format_opts.Out());

    // The stream index counts over the streams of all inputs in opening order. Entries outside
    // that range are ignored.
    for (const TInputTSScaleEntry& e : options.InputTSScale)
        if (e.StreamIndex >= 0 && e.StreamIndex < int(session.input_streams.size()))
            session.input_streams[size_t(e.StreamIndex)]->ts_scale = e.Scale;

    // Only complex graphs that are not built yet. Simple graphs have no description and are left
    // to later set-up.
    for (auto& fg : session.filtergraphs)
        if (!FilterGraphIsSimple(*fg) && !fg->graph)
            InitComplexFilterGraph(*fg);

    for (int i = 0; i < converter.OutputFiles.Count(); i++)
        OpenOutputFile(i);
}

// Opens input i with its forced format and options, probes its streams and seeks to the start. It
// then records the file and its streams in the session.
void Engine::OpenInputFile(int i)
{
    const std::string filename = converter.InputFiles[i];
    // Held by FormatContextPtr so a failure before opening frees the context.
    FormatContextPtr allocated(avformat_alloc_context());
    if (!allocated)
        Fail("Could not alloc memory for input context.");
    AVFormatContext* ic = allocated.get();
    // Set before opening so that opening and probing can already be stopped.
    ic->interrupt_callback.callback = InterruptCallback;
    ic->interrupt_callback.opaque = &converter;

    const AVInputFormat* file_iformat = nullptr;
    // A forced demuxer per input index. An empty or missing entry leaves the format to probing.
    if (i < options.InputFormats.Count() && !Trim(options.InputFormats[i]).empty()) {
        file_iformat = av_find_input_format(Trim(options.InputFormats[i]).c_str());
        if (!file_iformat)
            Fail(Fmt("Unknow input format %s", options.InputFormats[i].c_str()));
    }
    // True only when a forced demuxer declares this private option. Without a forced format,
    // channels and framerate are never passed.
    auto hasPrivOption = [&](const char* name) {
        if (!file_iformat || !file_iformat->priv_class)
            return false;
        const AVClass* pc = file_iformat->priv_class;
        return av_opt_find(&pc, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
    };
    const TAudioOptions& ao = options.AudioOptions();
    const TVideoOptions& vo = options.VideoOptions();
    // The sample rate, when nonzero, goes in unconditionally, unlike channels and framerate.
    if (ao.AudioSampleRate)
        av_dict_set_int(session.format_opts.Out(), "sample_rate", ao.AudioSampleRate, 0);
    if (ao.AudioChannels && hasPrivOption("channels"))
        av_dict_set_int(session.format_opts.Out(), "channels", ao.AudioChannels, 0);
    if (vo.InputFrameRate.num && hasPrivOption("framerate"))
        av_dict_set(session.format_opts.Out(), "framerate",
                    Fmt("%d/%d", vo.InputFrameRate.num, vo.InputFrameRate.den).c_str(), 0);
    if (converter.FFrameWidth && converter.FFrameHeight)
        av_dict_set(session.format_opts.Out(), "video_size",
                    Fmt("%dx%d", converter.FFrameWidth, converter.FFrameHeight).c_str(), 0);
    // −1 means no pixel format is forced. A value with no known name is skipped.
    if (vo.FramePixFormat != -1) {
        const char* name = av_get_pix_fmt_name(AVPixelFormat(vo.FramePixFormat));
        if (name)
            av_dict_set(session.format_opts.Out(), "pixel_format", name, 0);
    }
    ic->video_codec_id = AV_CODEC_ID_NONE;
    ic->audio_codec_id = AV_CODEC_ID_NONE;
    ic->subtitle_codec_id = AV_CODEC_ID_NONE;
    bool scan_all_pmts_set = false;
    // scan_all_pmts=1 is added only when the user did not set it. It is removed again after
    // opening so it does not stay in the set.
    if (!av_dict_get(session.format_opts.Get(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE)) {
        av_dict_set(session.format_opts.Out(), "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
        scan_all_pmts_set = true;
    }
    ic = allocated.release();  // freed by AVOpenInput when opening fails
    int err = AVOpenInput(&ic, filename.c_str(), file_iformat, session.format_opts.Out());
    if (err < 0)
        Fail(Fmt("Could not open file:%s error(%d)!", filename.c_str(), err), err);
    // On success the opened context is owned here and then moved into the InputFile.
    InputFormatPtr opened(ic);
    if (scan_all_pmts_set)
        av_dict_set(session.format_opts.Out(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    {
        const AVDictionaryEntry* t = nullptr;
        while ((t = av_dict_get(session.codec_opts.Get(), "", t, AV_DICT_IGNORE_SUFFIX)))
            av_dict_set(session.format_opts.Out(), t->key, nullptr, AV_DICT_MATCH_CASE);
        session.format_opts.Reset();
    }
    auto f = std::make_unique<InputFile>();
    f->ctx = std::move(opened);
    f->index = i;
    // Position of this file's first stream in input_streams, which AddInputStreams appends to
    // below.
    f->ist_index = int(session.input_streams.size());
    InputFile* fp = f.get();
    session.input_files.push_back(std::move(f));

    // For formats without a header, streams can appear later. Probing reads ten times as much
    // before find_stream_info runs.
    if (ic->ctx_flags & AVFMTCTX_NOHEADER) {
        ic->probesize *= 10;
        ic->max_analyze_duration *= 10;
    }
    // With a program id, every stream is discarded first. Then the streams of each program with
    // that id are enabled again, and other programs are discarded.
    if (options.ProgramID) {
        bool found = false;
        for (unsigned k = 0; k < ic->nb_streams; k++)
            ic->streams[k]->discard = AVDISCARD_ALL;
        for (unsigned p = 0; p < ic->nb_programs; p++) {
            AVProgram* prog = ic->programs[p];
            if (prog->id == options.ProgramID) {
                found = true;
                for (unsigned k = 0; k < prog->nb_stream_indexes; k++)
                    ic->streams[prog->stream_index[k]]->discard = AVDISCARD_DEFAULT;
            } else {
                prog->discard = AVDISCARD_ALL;
            }
        }
        if (!found)
            Fail("Specified program id not found");
    }
    {
        // Per-stream codec options for probing, kept alive in opts during the call.
        TAVStreamOptions opts = StreamInfoOptions(ic, session.codec_opts.Get());
        int ret = avformat_find_stream_info(ic, opts.data());
        // A probing error is tolerated when streams were found. The context is released before
        // failing.
        if (ret < 0 && ic->nb_streams == 0) {
            fp->ctx.reset();
            Fail(Fmt("Could not find codec parameters:%d!", ret), ret);
        }
    }
    // Example: StartTime 5 s and a file start of 1.4 s give a seek target of 6400000 µs.
    int64_t timestamp = options.StartTime;
    if (ic->start_time != AV_NOPTS_VALUE)
        timestamp += ic->start_time;
    // ForceSeek seeks even for a zero start, to the file's own start. A failed seek is only
    // logged, and reading continues from where it is.
    if (options.StartTime != 0 || options.ForceSeek) {
        int ret = SeekForStart(ic, timestamp);
        if (ret < 0)
            av_log(nullptr, AV_LOG_WARNING, "%s: could not seek to position %0.3f\n", filename.c_str(),
                   timestamp / 1e6);
    }
    // Reported in seconds. Each input with a known duration overwrites the value, so the last such
    // input opened sets it.
    if (ic->duration != AV_NOPTS_VALUE)
        converter.FDuration = double(ic->duration) / AV_TIME_BASE;

    AddInputStreams(ic, i);
    // Shifts this input's times so the seek target lands on InputTSOffset. For example, a 6.4 s
    // target with offset 0 gives −6400000 µs.
    fp->ts_offset = options.InputTSOffset - timestamp;
    fp->start_time = timestamp;
    fp->seeked = options.StartTime != 0 || options.ForceSeek;
    fp->nb_streams = int(ic->nb_streams);
    fp->rate_emu = options.RateEmu;
    // 0 means no recording limit.
    fp->recording_time = options.RecordingTime == 0 ? INT64_MAX : options.RecordingTime;
    // Non-blocking for a lavfi input without an I/O context, or for an I/O context that cannot
    // seek.
    fp->non_blocking =
        (!ic->pb && ic->iformat && std::string(ic->iformat->name) == "lavfi") || (ic->pb && !ic->pb->seekable);
    // Both sets are emptied so the next input starts without this one's options.
    session.codec_opts.Reset();
    session.format_opts.Reset();
}

// Appends one InputStream per stream of the file in stream order. Each gets its decoder context,
// frame and packet. Every stream starts discarded, in the record and in the demuxer.
void Engine::AddInputStreams(AVFormatContext* ic, int fileIndex)
{
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = ic->streams[i];
        AVCodecParameters* par = st->codecpar;
        auto ist = std::make_unique<InputStream>();
        ist->st = st;
        ist->file_index = fileIndex;
        ist->discard = true;
        st->discard = AVDISCARD_ALL;
        ist->ts_scale = 1.0;
        // For subtitle and data streams, a named decoder is tried first, then the one for the
        // codec id. dec can stay null when neither exists.
        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE || par->codec_type == AVMEDIA_TYPE_DATA) {
            const std::string& name = options.SubtitleOptions().SubtitleCodecName;
            if (!name.empty())
                ist->dec = avcodec_find_decoder_by_name(name.c_str());
            if (!ist->dec)
                ist->dec = avcodec_find_decoder(par->codec_id);
        } else {
            ist->dec = avcodec_find_decoder(par->codec_id);
        }
        // The decoder options are the codec options filtered for this stream's codec.
        ist->decoder_opts.Adopt(FilterCodecOptions(session.codec_opts.Get(), par->codec_id, false, ist->dec));
        InputStream* p = ist.get();
        // Stored in the session before the allocations below, so a failure after this point leaves
        // it owned there.
        session.input_streams.push_back(std::move(ist));
        p->dec_ctx.reset(avcodec_alloc_context3(p->dec));
        if (!p->dec_ctx)
            Fail("Error allocating the decoder context.");
        FailOnError(avcodec_parameters_to_context(p->dec_ctx.get(), par), "Error initializing the decoder context.");
        // Tells the decoder which time base the packet times use.
        p->dec_ctx->pkt_timebase = st->time_base;
        p->decoded_frame.reset(av_frame_alloc());
        p->pkt.reset(av_packet_alloc());
        if (!p->decoded_frame || !p->pkt)
            Fail("cannot allocate memory for frame");
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            // The starting parameters, compared later to detect a change in the decoded pictures
            // or samples.
            p->resample_width = p->dec_ctx->width;
            p->resample_height = p->dec_ctx->height;
            p->resample_pix_fmt = p->dec_ctx->pix_fmt;
            break;
        case AVMEDIA_TYPE_AUDIO:
            // A channel count with an unspecified order gets the default layout for that count,
            // for example 2 channels become stereo.
            if (p->dec_ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC && p->dec_ctx->ch_layout.nb_channels > 0) {
                int n = p->dec_ctx->ch_layout.nb_channels;
                av_channel_layout_uninit(&p->dec_ctx->ch_layout);
                av_channel_layout_default(&p->dec_ctx->ch_layout, n);
            }
            p->resample_sample_fmt = p->dec_ctx->sample_fmt;
            p->resample_sample_rate = p->dec_ctx->sample_rate;
            av_channel_layout_copy(&p->resample_ch_layout, &p->dec_ctx->ch_layout);
            break;
        default:
            break;
        }
    }
}

// Each map line reads as "file[:specifier]" after lowercasing. strtol with base 0 also accepts hex
// and octal. An empty specifier maps every stream of the file. Example: "1:a" maps each audio
// stream of input 1. "v" reads no number, so it is file 0 with specifier "v".
void Engine::BuildStreamMaps()
{
    for (const std::string& raw : options.StreamMaps) {
        std::string line = raw;
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        char* end = nullptr;
        long fileIdx = std::strtol(line.c_str(), &end, 0);
        if (fileIdx < 0 || fileIdx >= long(session.input_files.size()))
            Fail(Fmt("Invalid input file index:%d", int(fileIdx)));
        const char* p = end;
        if (*p == ':')
            p++;
        InputFile& f = *session.input_files[size_t(fileIdx)];
        for (unsigned j = 0; j < f.ctx->nb_streams; j++) {
            // A specifier that matches nothing, or fails to parse (a negative result), adds no map
            // for that stream.
            if (*p && avformat_match_stream_specifier(f.ctx.get(), f.ctx->streams[j], p) <= 0)
                continue;
            StreamMap m;
            // Each map is its own sync source.
            m.file_index = m.sync_file_index = int(fileIdx);
            m.stream_index = m.sync_stream_index = int(j);
            session.stream_maps.push_back(m);
        }
    }
}

}  // namespace avconv
