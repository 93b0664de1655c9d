// SPDX-License-Identifier: GPL-3.0-or-later
// One audio-CD track (a range of sectors) as a seekable byte stream holding a WAV file: a 44-byte header
// for 44.1 kHz 16-bit stereo PCM, then the sectors' samples. Register it (TAVStreamRegistration) and open
// "stream:N" like any file; FFmpeg recognises the WAV header, so the converter, the probe and the preview
// need no input format or options for it.
//
// Reading always ends: at the track's last sector, when Abort is called, or at a sector that still
// cannot be read after MaxTries attempts. In the last two cases Read fails (a negative result) and, for
// an unreadable sector, Error() says which one; a reader must not take the short data for the whole track.
#pragma once

#include "cd/CdDisc.h"
#include "ffmpeg/StreamProtocol.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TCdTrackStream : public TAVStream {
public:
    static constexpr int HeaderBytes = 44;
    static constexpr int MaxTries = 4;       // attempts at one sector before it counts as unreadable
    static constexpr int ChunkSectors = 27;  // sectors asked for at once (about a third of a second)

    // Reads count sectors from first into buffer; true when all of them were read.
    using TSectorReader = std::function<bool(int32_t first, int count, uint8_t* buffer)>;

    // The sectors [first, first + count) of the disc in drive (a device or an image). Throws TCdError
    // when the drive cannot be opened or the range lies (partly) beyond the end of the disc, which is
    // what an image whose data file is shorter than its cue sheet says gives.
    TCdTrackStream(const std::string& drive, int32_t first, int32_t count);
    // The same over any sector reader (tests); name is the drive in messages.
    TCdTrackStream(TSectorReader reader, std::string name, int32_t first, int32_t count);
    // A job's track: the times are microseconds from the start of the disc (the job record's
    // TrackStart and TrackEnd).
    static std::unique_ptr<TCdTrackStream> ForTrackTimes(const std::string& drive, int64_t startUs, int64_t endUs);
    ~TCdTrackStream() override;

    int Read(uint8_t* buffer, int size) override;
    int64_t Seek(int64_t offset) override;
    int64_t Position() override { return FPosition; }
    int64_t Size() override { return HeaderBytes + int64_t(FCount) * kCdSectorBytes; }

    // Makes the current and every later Read fail at once (and retries stop); safe from any thread.
    void Abort() { FAborted = true; }
    // Why reading stopped before the end of the track (an unreadable sector); empty otherwise.
    std::string Error() const;
    int32_t FirstSector() const { return FFirst; }
    int32_t SectorCount() const { return FCount; }

private:
    bool LoadChunk(int32_t index);  // sector index within the track
    bool ReadSectorWithRetries(int32_t index, uint8_t* buffer);
    void Fail(const std::string& message);

    TSectorReader FReader;
    std::string FName;
    int32_t FFirst;
    int32_t FCount;
    uint8_t FHeader[HeaderBytes];
    int64_t FPosition = 0;
    std::vector<uint8_t> FChunk;  // sectors [FChunkFirst, FChunkFirst + FChunkCount) of the track
    int32_t FChunkFirst = -1;
    int32_t FChunkCount = 0;
    std::atomic<bool> FAborted{false};
    mutable std::mutex FErrorLock;
    std::string FError;
};
