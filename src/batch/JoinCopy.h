// SPDX-License-Identifier: GPL-3.0-or-later
// Joining without encoding: the clips are read one after another by FFmpeg's concat demuxer, which
// moves each clip's timestamps to the end of the clips before it, and every packet is copied into one
// Matroska file. Clips can be joined so only when their pictures (H.264 of one size and profile) and
// sounds (one format) are alike and stored in the same order; otherwise the join is refused before
// anything runs, naming the file and the reason.
#pragma once

#include "ffmpeg/StreamProtocol.h"

#include <string>
#include <vector>

class TMessages;

// What a join without encoding needs to know of one clip, read from the file itself.
struct TCopyClip {
    std::string File;
    bool Opened = false;
    int VideoIndex = -1;  // the first picture stream, -1 when none
    std::string VideoCodec;
    std::string Profile;  // the codec's profile name, empty when unknown
    int Width = 0;
    int Height = 0;
    int AudioIndex = -1;    // the first sound stream, -1 when none
    std::string AudioText;  // codec, sample rate and channels, as "aac 44100 Hz stereo"
};

TCopyClip ReadCopyClip(const std::string& file);

// Why the clips cannot be joined without encoding, in the messages' words, naming the first clip that
// differs from the first one; empty when they can.
std::string JoinCopyRefusal(const std::vector<TCopyClip>& clips, const TMessages& messages);

// The concat demuxer's list of the files (full paths) in order; every name is quoted so that it is
// read back as exactly that name.
std::string ConcatListText(const std::vector<std::string>& files);

// A text read by FFmpeg through "stream:N" (the concat list of a join without encoding).
class TTextStream : public TAVStream {
public:
    explicit TTextStream(std::string text) : FText(std::move(text)) {}
    int Read(uint8_t* buffer, int size) override;
    int64_t Seek(int64_t offset) override;
    int64_t Position() override { return FPosition; }
    int64_t Size() override { return int64_t(FText.size()); }

private:
    std::string FText;
    int64_t FPosition = 0;
};
