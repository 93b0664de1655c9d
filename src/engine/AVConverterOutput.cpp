// SPDX-License-Identifier: GPL-3.0-or-later
// Output files and output streams: opening, automatic stream selection, maps and encoder choice.
#include "base/StringFormat.h"
#include "engine/AVConverterEngine.h"
#include "engine/AmrNbEncoder.h"
#include "ffmpeg/CodecOptions.h"
#include "engine/FilterGraphText.h"
#include "ffmpeg/StreamFacts.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavfilter/buffersink.h>
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <strings.h>

namespace avconv {

namespace {
using movelta::Fmt;
using movelta::Trim;
}  // namespace

// Creates output files and their streams from the converter's options and the session's inputs.
// OpenOutputFile allocates the format context and connects unlinked complex filter graph outputs.
// It then creates streams, either from explicit stream maps or by automatic choice (largest
// picture, most channels, first compatible subtitle), copies tags, and opens the file, possibly
// under a part name. NewOutputStream adds each muxer stream, chooses an encoder or stream copy,
// collects bitstream filter names and scaler flags, and marks its source input as used. It hands
// video and audio to NewVideoStream and NewAudioStream for their encoder settings. The session's
// codec and format option sets are consumed by these streams and cleared when OpenOutputFile ends;
// RebuildSwsDict refills sws_dict with sws_flags alone whenever it is empty.
void Engine::RebuildSwsDict()
{
    session.sws_dict.Reset();
    av_dict_set_int(session.sws_dict.Out(), "sws_flags", options.SwsFlags, 0);
}

void Engine::OpenOutputFile(int i)
{
    const std::string filename = converter.OutputFiles[i];
    bool video_disable = options.VideoOptions().VideoDisable;
    bool audio_disable = options.AudioOptions().AudioDisable;
    bool subtitle_disable = options.SubtitleOptions().SubtitleDisable;

    const TAudioOptions& ao = options.AudioOptions();
    const TVideoOptions& vo = options.VideoOptions();
    // Channel counts, rates and sizes given in the options override the converter's values. A zero
    // leaves them as they were.
    if (ao.AudioChannels)
        converter.FAudioChannels = ao.AudioChannels;
    if (ao.AudioSampleRate)
        converter.FAudioSampleRate = ao.AudioSampleRate;
    converter.FAudioSampleFmt = AVSampleFormatOf(ao.AudioSampleFmt());
    if (vo.FrameWidth)
        converter.FFrameWidth = vo.FrameWidth;
    if (vo.FrameHeight)
        converter.FFrameHeight = vo.FrameHeight;

    auto ofp = std::make_unique<OutputFile>();
    OutputFile& of = *ofp;
    of.index = i;
    of.name = filename;
    // Where this file's streams begin in session.output_streams. CopySourceTags walks only from
    // here on.
    of.ost_index = int(session.output_streams.size());
    // A recording time of zero means no limit: INT64_MAX, the value DoStreamCopy and
    // CopySourceTags test for.
    of.recording_time = options.RecordingTime == 0 ? INT64_MAX : options.RecordingTime;
    of.start_time = 0;
    of.limit_filesize = options.LimitFileSize;
    av_dict_copy(of.opts.Out(), session.format_opts.Get(), 0);
    session.output_files.push_back(std::move(ofp));

    std::string fmt = Trim(options.OutputFormat);
    // The "live" format is written through the null muxer, and its packets go to the live muxer in
    // WritePacket. An empty format lets FFmpeg guess from the file name.
    of.is_live = fmt == "live";
    const char* fmtName = fmt.empty() ? nullptr : (of.is_live ? "null" : fmt.c_str());
    AVFormatContext* allocated = nullptr;
    int err = avformat_alloc_output_context2(&allocated, nullptr, fmtName, filename.c_str());
    // The context is owned by of.ctx before the error checks run.
    of.ctx.reset(allocated);
    if (err < 0)
        Fail(Fmt("Unable to find a suitable output format for %s", filename.c_str()), err);
    if (!of.ctx)
        Fail(Fmt("Unable to find a suitable output format for %s", filename.c_str()));
    AVFormatContext* oc = of.ctx.get();

    // Outputs of complex filter graphs that have no stream yet.
    for (auto& fg : session.filtergraphs) {
        for (auto& ofilter : fg->outputs) {
            if (ofilter->ost)
                continue;
            // An unconnected filter output claims its media type, so this file gets no mapped or
            // automatically chosen stream of that type.
            switch (ofilter->type) {
            case AVMEDIA_TYPE_VIDEO:
                video_disable = true;
                break;
            case AVMEDIA_TYPE_AUDIO:
                audio_disable = true;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                subtitle_disable = true;
                break;
            default:
                break;
            }
            ConnectComplexOutput(*ofilter, of);
        }
    }

    if (!session.stream_maps.empty()) {
        for (const StreamMap& m : session.stream_maps) {
            // A map names a stream by file and in-file index. The global index is the file's first
            // stream index plus the in-file one.
            int idx = session.input_files[size_t(m.file_index)]->ist_index + m.stream_index;
            InputStream& ist = *session.input_streams[size_t(idx)];
            AVMediaType type = ist.st->codecpar->codec_type;
            // Mapped streams of a disabled type are skipped rather than refused.
            if ((type == AVMEDIA_TYPE_VIDEO && video_disable) || (type == AVMEDIA_TYPE_AUDIO && audio_disable) ||
                (type == AVMEDIA_TYPE_SUBTITLE && subtitle_disable) ||
                (type == AVMEDIA_TYPE_DATA && options.DataOptions().DataDisable))
                continue;
            OutputStream* ost = NewOutputStream(of, type, idx);
            // The map's sync stream replaces the source that NewOutputStream set as sync_ist.
            ost->sync_ist = session.input_files[size_t(m.sync_file_index)]->ist_index + m.sync_stream_index;
            // Types other than video, audio, subtitle, data and attachment can only be
            // stream-copied.
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE &&
                type != AVMEDIA_TYPE_DATA && type != AVMEDIA_TYPE_ATTACHMENT && !ost->stream_copy)
                Fail("Unknown stream encoding not supported yet (only streamcopy)");
        }
    } else {
        // Video is chosen only when the format has a video codec for this file name.
        if (!video_disable &&
            av_guess_codec(oc->oformat, nullptr, filename.c_str(), nullptr, AVMEDIA_TYPE_VIDEO) != AV_CODEC_ID_NONE) {
            // A cover picture is one still image, never the moving picture of a video track: it is kept
            // as a cover below or left out. A format whose pictures can only be covers (MP3) takes no
            // moving picture either.
            const bool coversOnly =
                avformat_query_codec(oc->oformat, oc->oformat->video_codec, 0) == MKTAG('A', 'P', 'I', 'C');
            // The largest width×height wins, and ties keep the earlier stream. For example, of two
            // 1920×1080 streams the first is chosen. Cover pictures never compete.
            int64_t area = 0;
            int idx = -1;
            for (size_t k = 0; k < session.input_streams.size() && !coversOnly; k++) {
                InputStream& ist = *session.input_streams[k];
                if (ist.st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || IsCoverPicture(ist.st))
                    continue;
                int64_t new_area = int64_t(ist.st->codecpar->width) * ist.st->codecpar->height;
                if (new_area > area) {
                    area = new_area;
                    idx = int(k);
                }
            }
            if (idx >= 0)
                NewOutputStream(of, AVMEDIA_TYPE_VIDEO, idx);
        }
        if (!audio_disable &&
            av_guess_codec(oc->oformat, nullptr, filename.c_str(), nullptr, AVMEDIA_TYPE_AUDIO) != AV_CODEC_ID_NONE) {
            // The most channels wins. best starts at 0, so a stream reporting zero channels is
            // never chosen.
            int best = 0, idx = -1;
            for (size_t k = 0; k < session.input_streams.size(); k++) {
                InputStream& ist = *session.input_streams[k];
                if (ist.st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                    continue;
                if (ist.st->codecpar->ch_layout.nb_channels > best) {
                    best = ist.st->codecpar->ch_layout.nb_channels;
                    idx = int(k);
                }
            }
            if (idx >= 0) {
                NewOutputStream(of, AVMEDIA_TYPE_AUDIO, idx);
                // A cover is looked for only in the file that supplies the chosen sound.
                AddCover(of, session.input_streams[size_t(idx)]->file_index);
            }
        }
        const std::string& subName = options.SubtitleOptions().SubtitleCodecName;
        // Subtitles are considered only when the format has a subtitle encoder or a subtitle codec
        // was named.
        if (!subtitle_disable && (avcodec_find_encoder(oc->oformat->subtitle_codec) || !subName.empty())) {
            for (size_t k = 0; k < session.input_streams.size(); k++) {
                InputStream& ist = *session.input_streams[k];
                if (ist.st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
                    continue;
                const AVCodecDescriptor* in_desc = avcodec_descriptor_get(ist.st->codecpar->codec_id);
                const AVCodec* out_codec = avcodec_find_encoder(oc->oformat->subtitle_codec);
                const AVCodecDescriptor* out_desc = out_codec ? avcodec_descriptor_get(out_codec->id) : nullptr;
                int in_props = in_desc ? in_desc->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB) : 0;
                int out_props = out_desc ? out_desc->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB) : 0;
                // A stream is taken when a codec is named, when its text/bitmap kind matches the
                // output's, or when either descriptor is unknown. Only the first such stream is
                // added.
                if (!subName.empty() || (in_props & out_props) || !in_desc || !out_desc) {
                    NewOutputStream(of, AVMEDIA_TYPE_SUBTITLE, int(k));
                    break;
                }
            }
        }
    }

    // Source tags come first. Each option line "key=value" then overwrites them (flag 0), and
    // lines without '=' are skipped.
    CopySourceTags(of);
    for (const std::string& line : options.MetaData) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The key ends at the first '=', so "a=b=c" sets a to "b=c".
        av_dict_set(&oc->metadata, line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 0);
    }

    // Formats that need a frame number in the name fail when the name has no number pattern.
    if ((oc->oformat->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(oc->url))
        Fail("unexpected error");

    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
        std::filesystem::path dir = std::filesystem::path(filename).parent_path();
        // Missing parent directories are made, except for paths beginning with "stream". Their
        // errors are not checked here; avio_open2 reports a path it cannot write.
        if (!dir.empty() && dir.string().rfind("stream", 0) != 0) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
        }
        // A plain file is written under its part name until the conversion ends well (Transcode renames
        // it). Muxers that read back what they wrote (the MP4 index moved to the front) open the url.
        std::string writeName = filename;
        if (TOutputPartFile::Applies(filename)) {
            writeName = of.part.Begin(filename);
            av_freep(&oc->url);
            // The url is replaced so that the muxer works on the part name. It is freed first to
            // avoid leaking the old string.
            oc->url = av_strdup(writeName.c_str());
            if (!oc->url)
                Fail(Fmt("Could not write to file %s", filename.c_str()), AVERROR(ENOMEM));
        }
        // of.opts passes the file options to the I/O layer, and what remains stays in the set.
        int ret = avio_open2(&oc->pb, writeName.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, of.opts.Out());
        if (ret < 0)
            Fail(Fmt("Could not write to file %s", filename.c_str()), ret);
    }
    // Preload is given in seconds and stored in microseconds. For example, 0.5 gives 500000.
    if (options.MuxerOptions().MuxPreload != 0)
        av_dict_set_int(of.opts.Out(), "preload",
                        std::llround(double(options.MuxerOptions().MuxPreload) * AV_TIME_BASE), 0);
    // The muxer's delay limit in microseconds: 0.7 s.
    oc->max_delay = 700000;
    // Cleared so the next file starts empty. Each stream of this file has already taken its
    // filtered copy into encoder_opts, and the file its copy into of.opts.
    session.codec_opts.Reset();
    session.format_opts.Reset();
}

// Adds at most one cover: the first stream of fileIndex that CanCarryCover accepts for this
// format, always stream-copied.
void Engine::AddCover(OutputFile& of, int fileIndex)
{
    // The cover goes with the sound it belongs to, copied as it is, where the output can keep it.
    for (size_t k = 0; k < session.input_streams.size(); k++) {
        InputStream& ist = *session.input_streams[k];
        if (ist.file_index != fileIndex || !CanCarryCover(of.ctx->oformat, ist.st))
            continue;
        OutputStream* ost = NewOutputStream(of, AVMEDIA_TYPE_VIDEO, int(k), true);
        // Marking the stream as an attached picture makes it a cover rather than a moving video
        // track.
        ost->st->disposition = AV_DISPOSITION_ATTACHED_PIC;
        return;
    }
}

void Engine::CopySourceTags(OutputFile& of)
{
    // As the ffmpeg tool does: the first input's global tags (without those that no longer hold for the
    // output), then each stream's own tags (language, title ...) from the stream it comes from.
    AVFormatContext* oc = of.ctx.get();
    if (!session.input_files.empty() && session.input_files[0]->ctx) {
        av_dict_copy(&oc->metadata, session.input_files[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
        // A trimmed or limited output no longer has the source's duration, so that tag is removed.
        if (of.recording_time != INT64_MAX || options.StartTime != 0)
            av_dict_set(&oc->metadata, "duration", nullptr, 0);
        for (const char* stale : {"creation_time", "company_name", "product_name", "product_version"})
            av_dict_set(&oc->metadata, stale, nullptr, 0);
    }
    bool songTagsTaken = false;
    for (size_t i = size_t(of.ost_index); i < session.output_streams.size(); i++) {
        OutputStream& ost = *session.output_streams[i];
        // Streams with no source input have no stream tags to take.
        if (ost.source_index < 0)
            continue;
        const InputStream& ist = *session.input_streams[size_t(ost.source_index)];
        av_dict_copy(&ost.st->metadata, ist.st->metadata, AV_DICT_DONT_OVERWRITE);
        // An encoded stream drops the source's encoder tag.
        if (!ost.stream_copy)
            av_dict_set(&ost.st->metadata, "encoder", nullptr, 0);
        // Ogg (Opus, Vorbis, Ogg FLAC) keeps a song's title, artist, album ... on its sound stream, not
        // on the file: they become the output's tags as those of other sources do.
        const InputFile& source = *session.input_files[size_t(ist.file_index)];
        // Only the first Ogg sound stream is used. DONT_OVERWRITE keeps tags the file already has
        // from the first input.
        if (!songTagsTaken && ist.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && source.ctx &&
            std::strcmp(source.ctx->iformat->name, "ogg") == 0) {
            songTagsTaken = true;
            const AVDictionaryEntry* tag = nullptr;
            // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks all of
            // the stream's tags.
            while ((tag = av_dict_get(ist.st->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
                if (av_strcasecmp(tag->key, "encoder") != 0)
                    av_dict_set(&oc->metadata, tag->key, tag->value, AV_DICT_DONT_OVERWRITE);
        }
    }
}

// Adds a muxer stream and its OutputStream. copy forces stream copy whatever the options say, and
// a sourceIndex below 0 means the stream has no input source.
OutputStream* Engine::NewOutputStream(OutputFile& of, AVMediaType type, int sourceIndex, bool copy)
{
    AVFormatContext* oc = of.ctx.get();
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st)
        Fail("Could not alloc stream.");
    auto op = std::make_unique<OutputStream>();
    OutputStream* ost = op.get();
    ost->file_index = of.index;
    // Equal to the stream's position in the format context, and used as the packet stream_index in
    // WritePacket.
    ost->index = int(oc->nb_streams) - 1;
    ost->st = st;
    st->codecpar->codec_type = type;
    session.output_streams.push_back(std::move(op));

    std::string name, bsfs;
    if (copy) {
        name = "copy";
    } else if (type == AVMEDIA_TYPE_VIDEO) {
        name = options.VideoOptions().VideoStreamCopy ? "copy" : options.VideoOptions().VideoCodecName;
        bsfs = options.FilterOptions().VideoBitstreamFilters;
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        name = options.AudioOptions().AudioStreamCopy ? "copy" : options.AudioOptions().AudioCodecName;
        bsfs = options.FilterOptions().AudioBitstreamFilters;
    } else if (type == AVMEDIA_TYPE_SUBTITLE) {
        name = options.SubtitleOptions().SubtitleCodecName;
    }
    // Data and attachment streams are always copied, whatever name was chosen.
    if (type == AVMEDIA_TYPE_DATA || type == AVMEDIA_TYPE_ATTACHMENT) {
        ost->stream_copy = true;
    } else if (name.empty()) {
        // With no codec named, the format's default for this file name is used, unless the output
        // is "live".
        AVCodecID id = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
        // The "live" output hands H.264 pictures and 16-bit PCM sound to the application.
        if (of.is_live && type == AVMEDIA_TYPE_VIDEO)
            id = AV_CODEC_ID_H264;
        if (of.is_live && type == AVMEDIA_TYPE_AUDIO)
            id = AV_CODEC_ID_PCM_S16LE;
        st->codecpar->codec_id = id;
        ost->enc = avcodec_find_encoder(id);
    } else if (strcasecmp(name.c_str(), "copy") == 0) {
        ost->stream_copy = true;
    } else {
        ost->enc = avcodec_find_encoder_by_name(name.c_str());
        if (!ost->enc) {
            // When FFmpeg has no libopencore_amrnb, the separate AMR-NB encoder is used if
            // present. ost->enc stays null and the codec id is set by hand.
            if (type == AVMEDIA_TYPE_AUDIO && name == "libopencore_amrnb" && TAmrNbEncoder::Available())
                ost->amr_requested = true;
            else
                Fail("Unknown Codec Name " + name);
        } else if (ost->enc->type != type) {
            Fail("Invalid codec type");
        }
        if (ost->enc)
            st->codecpar->codec_id = ost->enc->id;
        if (ost->amr_requested)
            st->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
    }
    ost->encoding_needed = !ost->stream_copy;
    // With no FFmpeg encoder (copy or AMR), the context gets generic defaults.
    ost->enc_ctx.reset(avcodec_alloc_context3(ost->enc));
    if (!ost->enc_ctx)
        Fail("Error allocating the encoding context.\n");
    ost->enc_ctx->codec_type = type;
    if (ost->amr_requested)
        ost->enc_ctx->codec_id = AV_CODEC_ID_AMR_NB;
    else if (!ost->stream_copy)
        ost->enc_ctx->codec_id = st->codecpar->codec_id;
    ost->max_frames = INT64_MAX;
    // Only the codec options that apply to this encoder's codec are kept.
    if (ost->enc)
        ost->encoder_opts.Adopt(FilterCodecOptions(session.codec_opts.Get(), ost->enc->id, true, ost->enc));
    else if (ost->amr_requested)
        ost->encoder_opts.Adopt(FilterCodecOptions(session.codec_opts.Get(), AV_CODEC_ID_AMR_NB, true));
    // A copy filters the options for its source's codec, or for no codec when it has no source.
    if (ost->stream_copy) {
        // The copied stream's options come from the codec option set as for its own codec.
        AVCodecID id =
            sourceIndex >= 0 ? session.input_streams[size_t(sourceIndex)]->st->codecpar->codec_id : AV_CODEC_ID_NONE;
        ost->encoder_opts.Adopt(FilterCodecOptions(session.codec_opts.Get(), id, true));
    }

    // The list is comma-separated, and each name before '=' must be a known filter. Entries keep
    // their arguments; for example, " a ,b=x" keeps "a" and "b=x".
    if (!bsfs.empty()) {
        std::stringstream ss(bsfs);
        std::string item;
        while (std::getline(ss, item, ',')) {
            item = Trim(item);
            if (item.empty())
                continue;
            std::string bare = item.substr(0, item.find('='));
            if (!av_bsf_get_by_name(bare.c_str()))
                Fail("Unknown bitstream filter");
            ost->bsf_names.push_back(item);
        }
    }
    // Formats with global headers need the encoder to emit its headers as extradata instead of in
    // the stream.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        ost->enc_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!session.sws_dict.Get())
        RebuildSwsDict();
    {
        const AVDictionaryEntry* e = av_dict_get(session.sws_dict.Get(), "sws_flags", nullptr, 0);
        // Read back with base 0, so hexadecimal flag values are accepted.
        ost->sws_flags = e ? std::strtoll(e->value, nullptr, 0) : options.SwsFlags;
    }
    // 24-bit output codecs get resampled output of 24 significant bits.
    if (av_get_exact_bits_per_sample(ost->enc_ctx->codec_id) == 24)
        av_dict_set(ost->swr_opts.Out(), "output_sample_bits", "24", 0);

    // The chosen input is undiscarded so that its demuxer returns its packets.
    if (sourceIndex >= 0) {
        ost->source_index = ost->sync_ist = sourceIndex;
        InputStream& ist = *session.input_streams[size_t(sourceIndex)];
        ist.discard = false;
        ist.st->discard = AVDISCARD_DEFAULT;
    }
    // No previous dts yet, so WritePacket skips the monotonic check for the first packet.
    ost->last_mux_dts = AV_NOPTS_VALUE;
    ost->last_frame.reset(av_frame_alloc());
    ost->filtered_frame.reset(av_frame_alloc());
    ost->pkt.reset(av_packet_alloc());
    if (!ost->last_frame || !ost->filtered_frame || !ost->pkt)
        Fail("cannot allocate frame for filtergraph");

    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        NewVideoStream(of, *ost);
        break;
    case AVMEDIA_TYPE_AUDIO:
        NewAudioStream(of, *ost);
        break;
    case AVMEDIA_TYPE_ATTACHMENT:
        // Attachments write no packets, so both sides are finished at once.
        ost->finished = ENCODER_FINISHED | MUXER_FINISHED;
        break;
    default:
        break;
    }
    return ost;
}

// Sync, frame limit and field order are set for copies too; the encoder settings after the return
// apply only to encoded video.
void Engine::NewVideoStream(OutputFile& of, OutputStream& ost)
{
    const TVideoOptions& vo = options.VideoOptions();
    ost.video_max_frames = vo.MaxFrames;
    ost.vsync_method = vo.VideoSyncMethod();
    ost.top_field_first = vo.TopFieldFirst();
    if (ost.stream_copy)
        return;
    AVCodecContext* enc = ost.enc_ctx.get();
    if (vo.FrameAspectRatio > 0) {
        ost.frame_aspect_ratio = vo.FrameAspectRatio;
        ost.frame_aspect_set = true;
    }
    // A frame rate denominator of 0 is taken as 1; for example, 30/0 becomes 30/1.
    if (vo.FrameRate.num)
        ost.frame_rate = AVRational{vo.FrameRate.num, vo.FrameRate.den ? vo.FrameRate.den : 1};
    enc->width = converter.FFrameWidth;
    enc->height = converter.FFrameHeight;
    if (vo.FramePixFormat != -1)
        enc->pix_fmt = AVPixelFormat(vo.FramePixFormat);
    enc->bits_per_raw_sample = 0;
    ost.st->sample_aspect_ratio = enc->sample_aspect_ratio;
    // A GOP size of 0 makes every picture a key picture.
    if (vo.IntraOnly)
        enc->gop_size = 0;
    if (vo.VideoQscale != 0) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        // The encoder's quality is given in lambda, FF_QP2LAMBDA per qscale step.
        enc->global_quality = int(FF_QP2LAMBDA * vo.VideoQscale);
    }
    // Pass is a bit set: 1 is the first pass, 2 the second, and 3 sets both flags. The flags are
    // repeated in encoder_opts with AV_DICT_APPEND.
    if (vo.Pass() & 1) {
        enc->flags |= AV_CODEC_FLAG_PASS1;
        av_dict_set(ost.encoder_opts.Out(), "flags", "+pass1", AV_DICT_APPEND);
    }
    if (vo.Pass() & 2) {
        enc->flags |= AV_CODEC_FLAG_PASS2;
        av_dict_set(ost.encoder_opts.Out(), "flags", "+pass2", AV_DICT_APPEND);
    }
    std::string vf = options.FilterOptions().VideoFilters;
    ost.avfilter = filtertext::VideoChainText(vf);
}

void Engine::NewAudioStream(OutputFile& of, OutputStream& ost)
{
    const TAudioOptions& ao = options.AudioOptions();
    AVCodecContext* enc = ost.enc_ctx.get();
    // The codec tag is set for copies too.
    if (ao.AudioCodecTag)
        enc->codec_tag = unsigned(ao.AudioCodecTag);
    if (ost.stream_copy)
        return;
    // -99999 or lower means no audio quality was given.
    if (ao.AudioQScale > -99999) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = int(FF_QP2LAMBDA * ao.AudioQScale);
    }
    if (converter.FAudioChannels) {
        // Only the channel count is known, so the layout is reset to the given number of channels
        // in unspecified order.
        av_channel_layout_uninit(&enc->ch_layout);
        enc->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        enc->ch_layout.nb_channels = converter.FAudioChannels;
    }
    // A negative sample format means none was given.
    if (converter.FAudioSampleFmt >= 0)
        enc->sample_fmt = AVSampleFormat(converter.FAudioSampleFmt);
    if (converter.FAudioSampleRate)
        enc->sample_rate = converter.FAudioSampleRate;
    if (ost.amr_requested) {
        // AMR-NB: 8000 Hz mono signed 16-bit, 160 samples per frame.
        enc->sample_fmt = AV_SAMPLE_FMT_S16;
        enc->sample_rate = 8000;
        av_channel_layout_uninit(&enc->ch_layout);
        enc->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        enc->frame_size = 160;
        enc->time_base = AVRational{1, 8000};
        const AVDictionaryEntry* b = av_dict_get(ost.encoder_opts.Get(), "b", nullptr, 0);
        // The bitrate comes from the encoder option "b", then the audio bitrate option, and
        // otherwise 12200.
        int64_t rate = b ? std::strtoll(b->value, nullptr, 10) : 0;
        if (!rate && options.AudioOptions().Bitrate)
            rate = options.AudioOptions().Bitrate;
        ost.amr = std::make_unique<TAmrNbEncoder>(rate ? int(rate) : 12200);
        // The bitrate reported is the AMR encoder's own, not the requested rate.
        enc->bit_rate = ost.amr->Bitrate();
    }
    ost.avfilter = filtertext::AudioChainText(options.FilterOptions().AudioFilters);
}

}  // namespace avconv
