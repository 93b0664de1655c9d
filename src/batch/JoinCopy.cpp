// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/JoinCopy.h"

#include "ffmpeg/AVHandles.h"
#include "texts/Messages.h"
#include "texts/TextFormats.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>

// Opens the file and reads its stream info; when either step fails the clip comes back with Opened
// false and both indexes at -1, which JoinCopyRefusal reports as unreadable. Only the first
// picture stream and the first sound stream are recorded, and later streams of either kind are
// skipped.
TCopyClip ReadCopyClip(const std::string& file)
{
    TCopyClip clip;
    clip.File = file;
    AVFormatContext* opened = nullptr;
    if (AVOpenInput(&opened, file.c_str(), nullptr, nullptr) < 0)
        return clip;
    avconv::InputFormatPtr ic(opened);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0)
        return clip;
    clip.Opened = true;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // Attached pictures (cover art) are skipped, so a sound file with a cover does not count
        // as having a picture.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            clip.VideoIndex < 0) {
            clip.VideoIndex = int(i);
            clip.VideoCodec = avcodec_get_name(par->codec_id);
            const char* profile = avcodec_profile_name(par->codec_id, par->profile);
            clip.Profile = profile ? profile : "";
            clip.Width = par->width;
            clip.Height = par->height;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && clip.AudioIndex < 0) {
            clip.AudioIndex = int(i);
            char layout[64] = "";
            av_channel_layout_describe(&par->ch_layout, layout, sizeof layout);
            // The whole text is compared between clips, so a different codec, sample rate or
            // channel layout each refuses the join.
            clip.AudioText =
                std::string(avcodec_get_name(par->codec_id)) + " " + std::to_string(par->sample_rate) + " Hz " + layout;
        }
    }
    return clip;
}

// Clips are checked in list order, and the first reason found is returned inside
// msgJoinCopyRefused with that clip's file. An empty list gives "".
std::string JoinCopyRefusal(const std::vector<TCopyClip>& clips, const TMessages& messages)
{
    if (clips.empty())
        return {};
    const TCopyClip& first = clips.front();
    auto size = [](const TCopyClip& c) { return std::to_string(c.Width) + "x" + std::to_string(c.Height); };
    auto reason = [&](const TCopyClip& clip) -> std::string {
        if (!clip.Opened)
            return messages[msgJoinUnreadable];
        if (clip.VideoIndex < 0)
            return messages[msgJoinNoPicture];
        if (clip.VideoCodec != "h264")
            return FillIn(messages[msgJoinNotH264], {clip.VideoCodec});
        // The first clip is matched by address, not by value. It is only checked for being
        // readable, having a picture and being H.264, because every later clip is compared with
        // it.
        if (&clip == &first)
            return {};
        if (clip.Width != first.Width || clip.Height != first.Height)
            return FillIn(messages[msgJoinOtherSize], {size(clip), first.File, size(first)});
        if (clip.Profile != first.Profile)
            return FillIn(messages[msgJoinOtherProfile], {clip.Profile, first.File, first.Profile});
        // This is true when exactly one of the two clips has sound.
        if ((clip.AudioIndex < 0) != (first.AudioIndex < 0))
            return FillIn(messages[msgJoinSoundDiffers], {first.File});
        if (clip.AudioText != first.AudioText)
            return FillIn(messages[msgJoinOtherSound], {clip.AudioText, first.File, first.AudioText});
        // The concat demuxer pairs the streams of every clip with those of the first by their place.
        if (clip.VideoIndex != first.VideoIndex || clip.AudioIndex != first.AudioIndex)
            return FillIn(messages[msgJoinOtherOrder], {first.File});
        return {};
    };
    for (const TCopyClip& clip : clips)
        if (std::string why = reason(clip); !why.empty())
            return FillIn(messages[msgJoinCopyRefused], {clip.File, why});
    return {};
}

std::string ConcatListText(const std::vector<std::string>& files)
{
    // Inside single quotes every character stands for itself; a quote closes them, is written escaped
    // and opens them again. The names are URLs of the file protocol: the list itself is read through
    // "stream:N", against which a plain path would be resolved as "stream:/path".
    std::string list = "ffconcat version 1.0\n";
    for (const std::string& file : files) {
        list += "file 'file:";
        // Each quote becomes '\'' so that, for example, /a/it's.mp4 is written as file
        // 'file:/a/it'\''s.mp4'.
        for (char c : file)
            list += c == '\'' ? std::string("'\\''") : std::string(1, c);
        list += "'\n";
    }
    return list;
}

// Copies at most size bytes from the current position and moves past them. For example, with a
// 10-byte text at position 8 and size 4, it copies 2 bytes and the position becomes 10. At the end
// it returns 0.
int TTextStream::Read(uint8_t* buffer, int size)
{
    const int64_t left = int64_t(FText.size()) - FPosition;
    const int n = int(std::clamp<int64_t>(left, 0, size));
    std::memcpy(buffer, FText.data() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// Offsets are absolute. The end of the text (offset equal to its size) is allowed, and any offset
// outside 0..size returns -1 with the position left as it was.
int64_t TTextStream::Seek(int64_t offset)
{
    if (offset < 0 || offset > int64_t(FText.size()))
        return -1;
    FPosition = offset;
    return FPosition;
}
