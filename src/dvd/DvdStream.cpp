// SPDX-License-Identifier: GPL-3.0-or-later
#include "dvd/DvdStream.h"

#include "ffmpeg/AVLib.h"

#include <cstdio>
#include <stdexcept>

// The ring buffer holds 24,300 blocks of 2,048 bytes, which is 49,766,400 bytes.
TDvdStream::TDvdStream(const std::string& path, int title, int angle, int chapter, int through)
    : FDvdPath(path), FAngle(angle), FBuffer(BufferBlocks * BlockSize)
{
    LoadAVLibraries();
    FDvd = TDvdNav::Open(path);
    if (!FDvd)
        throw std::runtime_error("Can not open DVD");
    FTitle = FDvd->TitleScan(title);
    if (!FTitle)
        throw std::runtime_error("Can not open title");
    // The angle count is filled in the same way as in TDvdInfo, by starting chapter 1 and stopping
    // again.
    if (FDvd->Start(*FTitle, 1))
        FTitle->angle_count = FDvd->AngleCount();
    FDvd->Stop();

    const int count = int(FTitle->list_chapter.size());
    if (chapter < 1 || through > count || chapter > through)
        throw std::runtime_error("Can not start chapter");
    // `chapter` and `through` are positions in the chapter list. FChapter and FThrough become the
    // chapter numbers libdvdnav uses, which TitleScan sets to position + 1.
    FThrough = FTitle->list_chapter[size_t(through - 1)].index;
    FChapter = FTitle->list_chapter[size_t(chapter - 1)].index;

    uint8_t block[BlockSize];
    uint32_t position = 0, length = 0;
    // For example, with chapters 2 to 3 of 5, chapter 4 is started and its first block's position
    // becomes FThroughPos. FThrough is raised for that one Read so Read's range check accepts
    // chapter 4.
    if (FThrough < count) {
        // The range ends where the first block of the following chapter lies.
        if (!FDvd->Start(*FTitle, FThrough + 1))
            throw std::runtime_error("Can not start chapter");
        ++FThrough;
        Read(block, BlockSize);
        --FThrough;
        FBuffer.Clear();
        FDvd->GetPosition(&position, &length);
        FThroughPos = int(position);
        FDvd->Stop();
    }
    if (!FDvd->Start(*FTitle, FChapter))
        throw std::runtime_error("Can not start chapter");
    // One block is read to learn where the first chapter starts. It is then dropped from the ring
    // so the stream starts clean.
    Read(block, BlockSize);
    FBuffer.Clear();
    FDvd->GetPosition(&position, &length);
    FChapterPos = int(position);
    // When the range ends with the title's last chapter, its end is the title length.
    if (FThrough == count)
        FThroughPos = int(length);
    FDvd->SetAngle(FAngle);
    FPosition = BlockSize;
}

TDvdStream::~TDvdStream()
{
    if (FDvd)
        FDvd->Stop();
}

int TDvdStream::Read(uint8_t* buffer, int count)
{
    if (count <= 0)
        return 0;
    // Whole requests are answered from the ring. Reading from the disc happens only when the ring
    // holds too little.
    if (FBuffer.GetMaxReadBytes() >= count) {
        FBuffer.Read(buffer, count);
        FPosition += count;
        return count;
    }
    // An empty ring starts again at its beginning, so the blocks always pass through the same few
    // cache-warm pages instead of walking through all of its storage.
    if (FBuffer.GetMaxReadBytes() == 0)
        FBuffer.Clear();
    uint8_t block[BlockSize];
    int failures = 0;
    for (;;) {
        int c = FDvd->Chapter();
        // Reading stops once libdvdnav reports a chapter outside the range, or no chapter at all.
        if (c < 0 || c < FChapter || c > FThrough)
            break;
        int length = 0, event = 0, result;
        // Repeats while events are being handled, until a block arrives or Read reports an error
        // or end.
        while ((result = FDvd->Read(block, &length, &event)) == 0) {
        }
        if (result < 0) {
            if (++failures >= MaxFailedReads)
                break;
            continue;
        }
        failures = 0;
        FBuffer.Write(block, length);
        if (FBuffer.GetMaxReadBytes() >= count) {
            FBuffer.Read(buffer, count);
            FPosition += count;
            return count;
        }
    }
    // At the end of the range, whatever is left is returned, possibly 0 bytes.
    int rest = FBuffer.GetMaxReadBytes();
    FBuffer.Read(buffer, rest);
    FPosition += rest;
    return rest;
}

int64_t TDvdStream::Seek(int64_t offset, int origin)
{
    // FSeeking stays true for the whole call, including each early return, because the destructor
    // clears it.
    struct SeekingFlag {
        std::atomic<bool>& flag;
        explicit SeekingFlag(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~SeekingFlag() { flag = false; }
    } seeking(FSeeking);
    FBuffer.Clear();
    // FSize is set only by Size(). Before the first call to Size() it is 0, so every offset clamps
    // to 0.
    if (FSize == -1 || origin != SEEK_SET || offset < 0)
        return -1;
    if (offset > FSize)
        offset = FSize;
    int64_t block = offset / BlockSize;
    // Block 0 replays the first chapter rather than running a sector search.
    if (block == 0) {
        if (!FDvd->Start(*FTitle, FChapter))
            return -1;
    } else if (!FDvd->Seek(FChapterPos + block)) {
        return -1;
    }
    FPosition = block * BlockSize;
    // For example, offset 5000 seeks to block 2, sets the position to 4096, and then reads and
    // discards 904 bytes, ending at 5000.
    if (int rest = int(offset % BlockSize)) {
        uint8_t discard[BlockSize];
        Read(discard, rest);
    }
    return offset;
}

int64_t TDvdStream::Size()
{
    // For example, FChapterPos 1000 and FThroughPos 1500 give 500 blocks, which is 1,024,000
    // bytes.
    FSize = int64_t(FThroughPos - FChapterPos) * BlockSize;
    return FSize;
}
