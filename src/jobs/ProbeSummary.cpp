// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ProbeSummary.h"

#include "jobs/TextFormats.h"
#include "media/AVProbe.h"

#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

void AddVideo(TProbeInfo& info, const AVStream* st, const TAVProbe& probe)
{
    if (info.VideoCount >= kMaxProbeStreams)
        return;
    TFFProbe& v = info.Video[info.VideoCount];
    const AVCodecParameters* par = st->codecpar;
    double sar = st->sample_aspect_ratio.den ? av_q2d(st->sample_aspect_ratio) : 0;
    if (sar == 0 || sar == 1)
        v.Aspect = probe.VideoHeight() ? static_cast<double>(probe.VideoWidth()) / probe.VideoHeight() : 0;
    else
        v.Aspect = sar;
    v.AspectText = AspectLabel(v.Aspect);
    v.VideoDuration = static_cast<int64_t>(probe.Duration() * 1000);
    v.VideoDurationText = DurationText(v.VideoDuration);
    v.Width = par->width;
    v.Height = par->height;
    v.FrameSizeText = std::to_string(v.Width) + "x" + std::to_string(v.Height);
    v.CodecFrameRate = st->avg_frame_rate.den ? av_q2d(st->avg_frame_rate) : 0;
    v.FrameRateText = Format("%.2f", probe.VideoFrameRate());
    v.StreamIndex = st->index;
    ++info.VideoCount;
}

void AddAudio(TProbeInfo& info, const AVStream* st, const TAVProbe& probe)
{
    if (info.AudioCount >= kMaxProbeStreams)
        return;
    TFFProbe& a = info.Audio[info.AudioCount];
    const AVCodecParameters* par = st->codecpar;
    a.CodecID = par->codec_id;
    a.CodecName = avcodec_get_name(par->codec_id);
    if (par->sample_rate) {
        a.SampleRate = par->sample_rate;
        a.SampleRateText = std::to_string(a.SampleRate);
        a.Channels = par->ch_layout.nb_channels;
        a.ChannelsText = std::to_string(a.Channels);
        a.BitRate = static_cast<int32_t>(par->bit_rate);
        a.BitRateText = KbText(static_cast<double>(a.BitRate));
        a.Duration = static_cast<int64_t>(probe.Duration() * 1000);
        a.DurationText = DurationText(a.Duration);
        a.StreamIndex = st->index;
    }
    const AVDictionaryEntry* tag = nullptr;
    const AVDictionaryEntry* language = nullptr;
    while ((tag = av_dict_get(st->metadata, "language", tag, 0)))
        language = tag;
    a.Language = language ? language->value : std::to_string(info.AudioCount);
    ++info.AudioCount;
}

}  // namespace

TProbeResult ProbeFileChecked(const std::string& name)
{
    TProbeResult result;
    TProbeInfo& info = result.Info;
    TAVProbe probe;
    probe.SetFileName(name);
    probe.SetActive(false);
    try {
        probe.SetActive(true);
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    result.Opened = probe.Active();

    if (AVFormatContext* ctx = probe.Handle()) {
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            switch (st->codecpar->codec_type) {
            case AVMEDIA_TYPE_SUBTITLE:
                if (info.SubtitleCount < kMaxProbeStreams)
                    info.Subtitle[info.SubtitleCount++].StreamIndex = st->index;
                break;
            case AVMEDIA_TYPE_VIDEO:
                AddVideo(info, st, probe);
                break;
            case AVMEDIA_TYPE_AUDIO:
                AddAudio(info, st, probe);
                break;
            default:
                break;
            }
        }
        info.Duration = static_cast<int64_t>(probe.Duration() * 1000);
        info.DurationText = DurationText(info.Duration);
        if (info.VideoCount > 0) {
            info.Video[0].VideoEncoder = probe.VideoEncoderName();
            if (probe.VideoBitrate() > 0)
                info.Video[0].VideoBitRateText = KbText(probe.VideoBitrate());
            else
                info.Video[0].VideoBitRateText = KbText(static_cast<double>(ctx->bit_rate - probe.AudioBitrate()));
        }
    }
    probe.SetActive(false);

    if (name.rfind("stream", 0) != 0) {
        std::error_code ec;
        auto size = std::filesystem::file_size(name, ec);
        info.FileSize = ec ? 0 : static_cast<int64_t>(size);
    }
    return result;
}

TProbeInfo ProbeFile(const std::string& name)
{
    return ProbeFileChecked(name).Info;
}
