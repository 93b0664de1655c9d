// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineOptionsJson.h"

#include "engine/AVConverter.h"
#include "batch/FrameOverlay.h"
#include "jobs/JobRecord.h"
#include "subtitles/SubtitleSettings.h"

namespace {

using nlohmann::json;

// The list's lines become a JSON array of strings, in order.
json Lines(const TStringList& list)
{
    return json(list.Lines());
}

// Numerator and denominator stay separate integers, so the frame rate is not rounded to a decimal.
json Rational(const TRational& r)
{
    return {{"num", r.num}, {"den", r.den}};
}

}  // namespace

// Only reads the options already filled into the engine and changes nothing. The key names and
// their grouping into audio, video, subtitle and filters objects are the printed format, so
// renaming a key changes what --print-options consumers read.
json EngineOptionsJson(const TAVConverter& engine)
{
    const TAVConvertOptions& o = engine.ConvertOptions();
    const TAudioOptions& a = o.AudioOptions();
    const TVideoOptions& v = o.VideoOptions();
    const TSubtitleOptions& s = o.SubtitleOptions();
    const TFilterOptions& f = o.FilterOptions();
    // nlohmann::json stores object keys in a sorted map, so the printed keys come out in
    // alphabetical order rather than in the order written here.
    return {
        {"input_files", Lines(engine.InputFiles)},
        {"output_files", Lines(engine.OutputFiles)},
        {"input_formats", Lines(o.InputFormats)},
        {"input_options", Lines(o.InputOptions)},
        {"output_format", o.OutputFormat},
        {"output_options", Lines(o.OutputOptions)},
        {"metadata", Lines(o.MetaData)},
        {"stream_maps", Lines(o.StreamMaps)},
        {"start_time_us", o.StartTime},
        {"recording_time_us", o.RecordingTime},
        {"limit_file_size", o.LimitFileSize},
        {"thread_count", o.ThreadCount},
        {"sws_flags", o.SwsFlags},
        {"mux_preload", o.MuxerOptions().MuxPreload},
        {"data_disable", o.DataOptions().DataDisable},
        {"audio",
         {{"disable", a.AudioDisable},
          {"stream_copy", a.AudioStreamCopy},
          {"codec", a.AudioCodecName},
          {"codec_tag", a.AudioCodecTag},
          {"bitrate", a.Bitrate},
          {"sample_rate", a.AudioSampleRate},
          {"channels", a.AudioChannels},
          {"sample_format", AVSampleFormatOf(a.AudioSampleFmt())},
          {"qscale", a.AudioQScale},
          {"volume", a.AudioVolume},
          {"sync_method", a.AudioSyncMethod},
          {"language", a.AudioLanguage}}},
        {"video",
         {{"disable", v.VideoDisable},
          {"stream_copy", v.VideoStreamCopy},
          {"codec", v.VideoCodecName},
          {"codec_tag", v.VideoCodecTag},
          {"bitrate", v.Bitrate},
          {"width", v.FrameWidth},
          {"height", v.FrameHeight},
          {"frame_rate", Rational(v.FrameRate)},
          {"aspect", v.FrameAspectRatio},
          {"pixel_format", v.FramePixFormat},
          {"qscale", v.VideoQscale},
          {"intra_only", v.IntraOnly},
          {"deinterlace", v.Deinterlace},
          {"pass", v.Pass()},
          {"sync_method", v.VideoSyncMethod()},
          {"top_field_first", v.TopFieldFirst()},
          {"force_key_frames", Lines(v.ForceKeyFrames)},
          {"rc_override", v.VideoRcOverrideString},
          {"language", v.VideoLanguage}}},
        {"subtitle", {{"disable", s.SubtitleDisable}, {"codec", s.SubtitleCodecName}}},
        {"filters",
         {{"video", f.VideoFilters},
          {"audio", f.AudioFilters},
          {"complex", Lines(f.ComplexFilters)},
          {"video_bitstream", f.VideoBitstreamFilters},
          {"audio_bitstream", f.AudioBitstreamFilters}}},
    };
}

// "on" is always present. The other fields appear only when that part is on, so a disabled
// watermark prints as {"on": false}. The subtitle file comes from the job and the font settings
// from the shared subtitle settings.
json OverlayJson(const TOverlayJob& overlay, const TOneFile& job, const TSubtitleSettings& subtitles)
{
    json watermark = {{"on", overlay.WatermarkOn}};
    if (overlay.WatermarkOn) {
        watermark["text"] = overlay.WatermarkText.toStdString();
        watermark["opacity"] = overlay.WatermarkOpacity;
    }
    json cues = {{"on", overlay.SubtitleOn}};
    if (overlay.SubtitleOn) {
        cues["file"] = job.SubtitleFile;
        cues["font"] = subtitles.FontName().toStdString();
        cues["font_points"] = subtitles.EFontSize();
        // True whenever the fsBold bit is set, whatever other style bits are also set.
        cues["bold"] = (subtitles.FontStyle() & fsBold) != 0;
        cues["auto_height"] = subtitles.FontAutoHeight();
        cues["height_percent"] = subtitles.FontVol();
        cues["outline_pixels"] = subtitles.EObwodka();
        cues["bottom_percent"] = subtitles.NapisBottom();
    }
    return {{"watermark", watermark}, {"subtitles", cues}};
}
