// SPDX-License-Identifier: GPL-3.0-or-later
// One angle of one DVD title, from a first to a last chapter, as a readable and seekable byte stream
// of MPEG program-stream data. Register it (TAVStreamRegistration) to open it as "stream:N".
#pragma once

#include "dvd/DvdNav.h"
#include "ffmpeg/StreamProtocol.h"
#include "base/CircularBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TDvdStream : public TAVStream {
public:
    static constexpr int BlockSize = 2048;
    static constexpr int BufferBlocks = 24300;
    // A block read that fails this many times in a row, with the chapter still inside the range,
    // ends the range.
    static constexpr int MaxFailedReads = 32;

    // title: the title number on the disc; chapter and through: first and last chapter, counted from 1
    // in the title's chapter list; angle: the angle to read.
    // Throws "Can not open DVD", "Can not open title" or "Can not start chapter".
    TDvdStream(const std::string& path, int title, int angle, int chapter, int through);
    ~TDvdStream() override;

    // Up to count bytes; fewer (down to 0) only at the end of the chapter range.
    int Read(uint8_t* buffer, int count) override;
    // Seeks from the beginning (SEEK_SET); any other origin answers -1.
    int64_t Seek(int64_t offset, int origin);
    int64_t Seek(int64_t offset) override { return Seek(offset, SEEK_SET); }
    int64_t Position() override { return FPosition; }
    // Bytes from the first chapter's first block to the end of the last chapter; also kept for Seek.
    int64_t Size() override;

    bool Seeking() const { return FSeeking; }
    // Block positions of the range inside the title.
    int ChapterPos() const { return FChapterPos; }
    int ThroughPos() const { return FThroughPos; }
    const TDvdTitleDesc& Title() const { return *FTitle; }

private:
    std::string FDvdPath;
    std::unique_ptr<TDvdNav> FDvd;
    std::unique_ptr<TDvdTitleDesc> FTitle;
    int FAngle;
    int FChapter = 0;
    int FThrough = 0;
    TCircularBuffer FBuffer;
    int64_t FSize = 0;
    int FChapterPos = 0;
    int FThroughPos = 0;
    std::atomic<bool> FSeeking{false};
    int64_t FPosition = 0;
};
