// SPDX-License-Identifier: GPL-3.0-or-later
// An audio CD as libcdio sees it: in a drive (a device such as /dev/sr0) or as a disc image (.cue with its
// .bin, or a cdrdao .toc). Sector numbers are logical (the first track usually starts at 0); 75 sectors
// make one second of 44.1 kHz 16-bit stereo sound.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr int kCdSectorsPerSecond = 75;
inline constexpr int kCdSectorBytes = 2352;  // 588 stereo 16-bit samples

// A CD that cannot be read; what() is a message for the user that names the drive or image.
class TCdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCdTrack {
    int Number = 0;  // as on the disc, from 1
    int32_t FirstSector = 0;
    int32_t Sectors = 0;  // up to the next track, or to the end of the disc for the last one
    bool Audio = true;    // false: a data track
};

struct TCdDisc {
    std::string Drive;
    std::vector<TCdTrack> Tracks;  // every track, audio and data, in disc order
    int32_t EndSector = 0;         // the lead-out: the first sector after the disc's last track
};

// The table of contents of the disc in drive (a device or an image). Throws TCdError when there is no
// such drive or image, when it cannot be opened, when the drive holds no disc, and when the disc has no
// audio track.
TCdDisc ReadCdDisc(const std::string& drive);

// The optical drives of this machine as device paths (for example /dev/sr0), each once; empty when the
// machine has none.
std::vector<std::string> ListOpticalDrives();

// Sector counts and microseconds (the job record's track times).
int64_t CdSectorsToMicroseconds(int64_t sectors);
int32_t CdMicrosecondsToSectors(int64_t microseconds);  // rounded to the nearest sector
