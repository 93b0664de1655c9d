// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/StreamFacts.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>
#include <initializer_list>

bool IsCoverPicture(const AVStream* st)
{
    // Both the video type and the attached-picture disposition are required; a null stream is not
    // a cover.
    return st && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

int DisplayRotation(const AVStream* st)
{
    if (!st)
        return 0;
    // Null when the stream carries no display matrix.
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A degenerate matrix yields NaN, which is reported as no rotation.
    if (std::isnan(angle))
        return 0;
    // The matrix turns counter-clockwise; the picture is shown after the opposite turn.
    double theta = -std::round(angle);
    // The angle is wrapped as in display::Rotation, e.g. a library angle of 90 gives theta -90 and
    // then 270.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // The final % 360 keeps the result in 0..359 even after the wrap.
    return static_cast<int>(theta) % 360;
}

bool CanCarryCover(const AVOutputFormat* format, const AVStream* cover)
{
    if (!format || !IsCoverPicture(cover))
        return false;
    AVCodecID id = cover->codecpar->codec_id;
    // Only JPEG and PNG covers are kept; any other picture codec is refused before the format is
    // checked.
    if (id != AV_CODEC_ID_MJPEG && id != AV_CODEC_ID_PNG)
        return false;
    // Format names must match exactly, so a name such as "matroska" is refused.
    for (const char* name : {"mp3", "mp4", "ipod", "mov", "flac"})
        if (std::strcmp(format->name, name) == 0)
            return true;
    return false;
}
