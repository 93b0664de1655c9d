// SPDX-License-Identifier: GPL-3.0-or-later
#include "cd/CdTrackStream.h"

#include "cd/CdLibrary.h"

#include <cdio/cdio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

void Put16(uint8_t* p, uint32_t v)
{
    // Little-endian, as RIFF requires; the 32-bit form writes its low half first.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xffff);
    Put16(p + 2, v >> 16);
}

// h must hold 44 bytes (HeaderBytes); dataBytes goes into both the RIFF size and the data chunk
// size.
void WriteWavHeader(uint8_t* h, uint32_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);          // PCM
    Put16(h + 22, 2);          // channels
    Put32(h + 24, 44100);      // sample rate
    // 44100 frames a second of 2 channels x 2 bytes each.
    Put32(h + 28, 44100 * 4);  // bytes per second
    Put16(h + 32, 4);          // bytes per sample frame
    Put16(h + 34, 16);         // bits per sample
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

// Minutes, seconds and CD frames (75 per second, not hundredths): sector 4575 of the track is 61 s
// and 0 frames, "01:01.00".
std::string TrackTime(int32_t sectorInTrack)
{
    const int32_t frames = sectorInTrack % kCdSectorsPerSecond;
    const int32_t seconds = sectorInTrack / kCdSectorsPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d.%02d", seconds / 60, seconds % 60, frames);
    return text;
}

}  // namespace

// A negative count becomes 0, so Size is the bare header and Read ends at once after it.
TCdTrackStream::TCdTrackStream(TSectorReader reader, std::string name, int32_t first, int32_t count)
    : FReader(std::move(reader)), FName(std::move(name)), FFirst(first), FCount(std::max(count, 0))
{
    WriteWavHeader(FHeader, uint32_t(FCount) * kCdSectorBytes);
}

// Starts with an empty reader; it is set only after the disc and range have passed the checks
// below.
TCdTrackStream::TCdTrackStream(const std::string& drive, int32_t first, int32_t count)
    : TCdTrackStream(TSectorReader{}, drive, first, count)
{
    // Shared so that the lambda given to FReader holds its own reference and the disc stays open
    // as long as the stream keeps that reader.
    std::shared_ptr<CdIo_t> cd(OpenCd(drive).release(), TCdHandleDeleter{});
    if (!cd)
        throw TCdError("The audio CD in " + drive + " cannot be opened.");
    const lsn_t end = cdio_get_track_lsn(cd.get(), CDIO_CDROM_LEADOUT_TRACK);
    const track_t tracks = cdio_get_num_tracks(cd.get());
    if (tracks == CDIO_INVALID_TRACK || tracks == 0 || end == CDIO_INVALID_LSN || end <= 0)
        throw TCdError("There is no disc in " + drive + " any more, or it cannot be read.");
    // The message names the start only when nothing of the range lies on the disc; otherwise the
    // whole span: first 1000, count 500 and end 1200 give sectors 1000 to 1499.
    if (first < 0 || count <= 0 || first + count > end) {
        char range[160];
        if (count <= 0 || first >= end)
            std::snprintf(range, sizeof range, "the track should start at sector %d, but the disc ends at sector %d",
                          first, end);
        else
            std::snprintf(range, sizeof range,
                          "the track should run from sector %d to %d, but the disc ends at sector %d", first,
                          first + count - 1, end);
        throw TCdError("The track cannot be read from " + drive + ": " + range +
                       ". An image whose data file is shorter than its cue sheet says is cut off like this.");
    }
    FReader = [cd](int32_t lsn, int n, uint8_t* buffer) {
        return cdio_read_audio_sectors(cd.get(), buffer, lsn, uint32_t(n)) == DRIVER_OP_SUCCESS;
    };
}

// Both ends are rounded to the nearest sector and the count is their difference: 0 to 2000000
// microseconds give sectors 0 to 150, 150 sectors.
std::unique_ptr<TCdTrackStream> TCdTrackStream::ForTrackTimes(const std::string& drive, int64_t startUs, int64_t endUs)
{
    const int32_t first = CdMicrosecondsToSectors(startUs);
    return std::make_unique<TCdTrackStream>(drive, first, CdMicrosecondsToSectors(endUs) - first);
}

TCdTrackStream::~TCdTrackStream() = default;

std::string TCdTrackStream::Error() const
{
    // Locked because a reading thread may set the message while another thread asks for it.
    std::lock_guard<std::mutex> lock(FErrorLock);
    return FError;
}

void TCdTrackStream::Fail(const std::string& message)
{
    std::lock_guard<std::mutex> lock(FErrorLock);
    // Only the first failure is kept; later ones do not overwrite it.
    if (FError.empty())
        FError = message;
}

int64_t TCdTrackStream::Seek(int64_t offset)
{
    // Seeking to Size itself is allowed and gives end of stream; outside 0..Size the result is -1
    // and the position stays.
    if (offset < 0 || offset > Size())
        return -1;
    FPosition = offset;
    return FPosition;
}

bool TCdTrackStream::ReadSectorWithRetries(int32_t index, uint8_t* buffer)
{
    // Abort is checked before each attempt, so an aborted stream stops retrying at once.
    for (int attempt = 1; attempt <= MaxTries; ++attempt) {
        if (FAborted)
            return false;
        if (FReader(FFirst + index, 1, buffer))
            return true;
        // Waits 20, 40 and 60 ms between the four attempts, none after the last.
        if (attempt < MaxTries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    }
    char text[64];
    // The message gives the sector on the disc and, through TrackTime, its time within the track.
    std::snprintf(text, sizeof text, "%d", FFirst + index);
    Fail("Cannot read the audio CD in " + FName + ": sector " + text + " (at " + TrackTime(index) +
         " of the track) could not be read in " + std::to_string(MaxTries) +
         " tries. The disc may be scratched or dirty, or the image incomplete.");
    return false;
}

bool TCdTrackStream::LoadChunk(int32_t index)
{
    // The last chunk may be shorter: with 100 sectors in the track, index 81 loads min(27, 19) =
    // 19.
    const int32_t count = std::min(ChunkSectors, FCount - index);
    // Always sized for a full chunk, so any count fits.
    FChunk.resize(size_t(ChunkSectors) * kCdSectorBytes);
    FChunkFirst = index;
    FChunkCount = count;
    // One read for the whole chunk first; sector-by-sector retries only when that fails.
    if (FReader(FFirst + index, count, FChunk.data()))
        return true;
    // Sector by sector, so that only a sector that really cannot be read ends the track; the sectors
    // before it are still delivered.
    for (int32_t i = 0; i < count; ++i)
        if (!ReadSectorWithRetries(index + i, FChunk.data() + size_t(i) * kCdSectorBytes)) {
            // The chunk shrinks to the sectors read; false only when its first sector failed. Read
            // then hands out those sectors, and Fail has set Error, so no further chunk loads.
            FChunkCount = i;
            return i > 0;
        }
    return true;
}

int TCdTrackStream::Read(uint8_t* buffer, int size)
{
    int done = 0;
    while (done < size && FPosition < Size() && !FAborted) {
        // The first 44 bytes come from the header built in the constructor.
        if (FPosition < HeaderBytes) {
            int n = int(std::min<int64_t>(size - done, HeaderBytes - FPosition));
            std::memcpy(buffer + done, FHeader + FPosition, size_t(n));
            done += n;
            FPosition += n;
            continue;
        }
        const int64_t offset = FPosition - HeaderBytes;
        // Index within the track of the sector holding this byte, counting from the end of the
        // header.
        const int32_t sector = int32_t(offset / kCdSectorBytes);
        // Loads a chunk when none is held yet (FChunkFirst is -1) or the position lies outside the
        // one held.
        if (FChunkFirst < 0 || sector < FChunkFirst || sector >= FChunkFirst + FChunkCount) {
            // After an unreadable sector no chunk is loaded again, so reading ends where the good
            // data ends.
            if (!Error().empty() || !LoadChunk(sector))
                break;
        }
        const int64_t chunkOffset = offset - int64_t(FChunkFirst) * kCdSectorBytes;
        const int64_t chunkBytes = int64_t(FChunkCount) * kCdSectorBytes;
        // Copies at most to the end of the chunk; the loop then moves on to the next chunk.
        int n = int(std::min<int64_t>(size - done, chunkBytes - chunkOffset));
        std::memcpy(buffer + done, FChunk.data() + chunkOffset, size_t(n));
        done += n;
        FPosition += n;
    }
    // Data read before a failure or the end is returned as a success; the next call reports what
    // stopped it.
    if (done > 0)
        return done;
    // -1 after Abort or an unreadable sector, 0 only at the true end of the track.
    return FAborted || !Error().empty() ? -1 : 0;
}
