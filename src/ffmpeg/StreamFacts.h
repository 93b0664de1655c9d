// SPDX-License-Identifier: GPL-3.0-or-later
// Facts about one FFmpeg stream that the converter, the probe and the job list read alike.
#pragma once

struct AVStream;
struct AVFormatContext;
struct AVOutputFormat;

// A cover picture (album art): a picture stream marked as attached, one still image, not a moving
// picture.
bool IsCoverPicture(const AVStream* st);

// The angle in whole degrees, 0..359, through which the stored picture is turned clockwise to be shown
// upright, as the ffmpeg tool reads it from the stream's display matrix; 0 without one.
int DisplayRotation(const AVStream* st);

// Whether an output of this format can keep a cover picture of this stream's codec as it is (ID3v2
// APIC in MP3, "covr" in MP4/M4A/MOV, a picture block in FLAC): JPEG and PNG covers only.
bool CanCarryCover(const AVOutputFormat* format, const AVStream* cover);
