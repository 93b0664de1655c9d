// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ProbeSummary.h"

#include "texts/TextFormats.h"
#include "ffmpeg/StreamFacts.h"
#include "probe/AVProbe.h"

#include <algorithm>
#include <climits>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// Size, display aspect, frame rate, bit rate and rotation of one picture stream.
void DescribePicture(TFFProbe& v, AVFormatContext* ctx, AVStream* st, const TAVProbe& probe)
{
    const AVCodecParameters* par = st->codecpar;
    v.VideoEncoder = avcodec_get_name(par->codec_id);
    v.Width = par->width;
    v.Height = par->height;
    v.FrameSizeText = std::to_string(v.Width) + "x" + std::to_string(v.Height);
    // The shape the picture is shown in: a DVD's 720x576 with 64:45 pixels is 16:9, not 5:4.
    AVRational sar = av_guess_sample_aspect_ratio(ctx, st, nullptr);
    // A missing or invalid sample aspect is taken as square pixels, so the aspect is simply width
    // over height.
    double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    // A zero height gives aspect 0 instead of a division by zero.
    v.Aspect = v.Height > 0 ? v.Width * pixel / v.Height : 0;
    v.AspectText = AspectLabel(v.Aspect);
    // The duration is the whole input's, in milliseconds, not the stream's own.
    v.VideoDuration = static_cast<int64_t>(probe.Duration() * 1000);
    v.VideoDurationText = DurationText(v.VideoDuration);
    // One figure for the frame rate, shown alike as a number and as text.
    AVRational rate = av_guess_frame_rate(ctx, st, nullptr);
    v.CodecFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    v.FrameRateText = Format("%.2f", v.CodecFrameRate);
    // The stream's bit rate is clamped into the int32 range; an unknown or negative rate becomes 0
    // and is shown as "-".
    v.BitRate = static_cast<int32_t>(std::clamp<int64_t>(par->bit_rate, 0, INT32_MAX));
    v.VideoBitRateText = v.BitRate > 0 ? KbText(v.BitRate) : "-";
    v.Rotation = DisplayRotation(st);
    v.StreamIndex = st->index;
}

void AddVideo(TProbeInfo& info, AVFormatContext* ctx, AVStream* st, const TAVProbe& probe)
{
    // Cover pictures are counted but only the first is described, and they never use a video slot.
    if (IsCoverPicture(st)) {
        if (info.CoverCount++ == 0)
            DescribePicture(info.Cover, ctx, st, probe);
        return;
    }
    // Video streams past kMaxProbeStreams are dropped silently; the audio and subtitle lists below
    // do the same.
    if (info.VideoCount >= kMaxProbeStreams)
        return;
    DescribePicture(info.Video[info.VideoCount], ctx, st, probe);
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
    // Without a sample rate only the codec and the language are filled in, and the other fields
    // keep their defaults.
    if (par->sample_rate) {
        a.SampleRate = par->sample_rate;
        a.SampleRateText = std::to_string(a.SampleRate);
        a.Channels = par->ch_layout.nb_channels;
        a.ChannelsText = std::to_string(a.Channels);
        a.BitRate = static_cast<int32_t>(par->bit_rate);
        a.BitRateText = a.BitRate > 0 ? KbText(static_cast<double>(a.BitRate)) : "-";  // e.g. Vorbis: unknown
        a.Duration = static_cast<int64_t>(probe.Duration() * 1000);
        a.DurationText = DurationText(a.Duration);
        a.StreamIndex = st->index;
    }
    const AVDictionaryEntry* tag = nullptr;
    const AVDictionaryEntry* language = nullptr;
    // Passing the previous entry continues the search, so the loop ends on the last "language"
    // tag; without one, the stream's position in the audio list stands in, e.g. "0" for the first.
    while ((tag = av_dict_get(st->metadata, "language", tag, 0)))
        language = tag;
    a.Language = language ? language->value : std::to_string(info.AudioCount);
    ++info.AudioCount;
}

}  // namespace

TProbeResult ProbeFileChecked(const std::string& name, bool firstPicture)
{
    TProbeResult result;
    TProbeInfo& info = result.Info;
    TAVProbe probe;
    probe.SetFileName(name);
    probe.SetDecodesPictures(firstPicture);
    probe.SetActive(false);
    // An exception while opening is kept as the result's error text, not passed on to the caller.
    try {
        probe.SetActive(true);
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    result.Opened = probe.Active();
    // The probe's own open error is used when it has one; otherwise a generic text, so a failed
    // open always carries a reason.
    if (!result.Opened && result.Error.empty())
        result.Error = probe.OpenError().empty() ? "cannot be read as media" : probe.OpenError();

    // Streams are read only when the probe holds a format context.
    if (AVFormatContext* ctx = probe.Handle()) {
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            switch (st->codecpar->codec_type) {
            case AVMEDIA_TYPE_SUBTITLE:
                if (info.SubtitleCount < kMaxProbeStreams)
                    info.Subtitle[info.SubtitleCount++].StreamIndex = st->index;
                break;
            case AVMEDIA_TYPE_VIDEO:
                AddVideo(info, ctx, ctx->streams[i], probe);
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
        // The main-stream details apply only when the first listed video stream is the one the
        // probe chose.
        if (info.VideoCount > 0 && info.Video[0].StreamIndex == probe.VideoStream()) {
            // The main picture: its decoder's name, and a bit rate estimated from the container's when
            // the stream gives none.
            TFFProbe& v = info.Video[0];
            v.VideoEncoder = probe.VideoEncoderName();
            // Without a stream rate the container's total minus the sound is used: 5,000,000 minus
            // 192,000 gives 4,808,000; a negative difference is clamped to 0 below.
            int64_t rate = probe.VideoBitrate() > 0 ? probe.VideoBitrate() : ctx->bit_rate - probe.AudioBitrate();
            v.BitRate = static_cast<int32_t>(std::clamp<int64_t>(rate, 0, INT32_MAX));
            v.VideoBitRateText = v.BitRate > 0 ? KbText(v.BitRate) : "-";
        }
        result.Picture = probe.Bitmap();
    }
    // The probe is closed here, after the picture has been taken from it.
    probe.SetActive(false);

    // Names starting with "stream" are not files and get no size; a file whose size cannot be read
    // gets 0.
    if (name.rfind("stream", 0) != 0) {
        std::error_code ec;
        auto size = std::filesystem::file_size(name, ec);
        info.FileSize = ec ? 0 : static_cast<int64_t>(size);
    }
    return result;
}

TProbeInfo ProbeFile(const std::string& name)
{
    // Opened, Error and Picture are dropped; a failed open still returns the default summary.
    return ProbeFileChecked(name).Info;
}
