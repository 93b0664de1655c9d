// SPDX-License-Identifier: GPL-3.0-or-later
#include "cd/CdDisc.h"

#include "cd/CdLibrary.h"

#include <cdio/cdio.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// True only for a block or character device; a regular image file, or a path stat cannot read,
// gives false.
bool IsDevice(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

}  // namespace

int64_t CdSectorsToMicroseconds(int64_t sectors)
{
    // Truncates: one sector gives 13333 microseconds, 75 give exactly 1000000.
    return sectors * 1000000 / kCdSectorsPerSecond;
}

int32_t CdMicrosecondsToSectors(int64_t microseconds)
{
    // Rounds to the nearest sector, so sectors turned into microseconds and back give the same
    // count: 13333 gives (999975 + 500000) / 1000000 = 1.
    return static_cast<int32_t>((microseconds * kCdSectorsPerSecond + 500000) / 1000000);
}

TCdDisc ReadCdDisc(const std::string& drive)
{
    std::error_code ec;
    // Checked first so that a missing path gets its own message; the error code keeps exists from
    // throwing.
    if (drive.empty() || !fs::exists(drive, ec))
        throw TCdError("There is no drive or disc image at " + drive + ".");
    // Device or image decides which message a failure gets below.
    const bool device = IsDevice(drive);
    TCdHandle cd = OpenCd(drive);
    if (!cd) {
        if (device)
            throw TCdError("The drive " + drive + " cannot be opened; it may be in use, or this user may not read it.");
        // A .cue is only a sheet; the message about the .bin beside it is given only when that
        // file is absent.
        fs::path bin = fs::path(drive).replace_extension(".bin");
        if (fs::path(drive).extension() == ".cue" && !fs::exists(bin, ec))
            throw TCdError(drive + " cannot be read: its data must be in " + bin.string() +
                           ", the .bin file of the same name beside it.");
        throw TCdError(drive + " cannot be read as an audio CD: give a drive or a .cue or .toc image.");
    }
    const track_t first = cdio_get_first_track_num(cd.get());
    const track_t count = cdio_get_num_tracks(cd.get());
    // An invalid first track or count, or no tracks at all, means there is no table of contents to
    // read.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        if (device)
            throw TCdError("There is no disc in the drive " + drive + ", or the disc cannot be read.");
        throw TCdError("The image " + drive + " lists no tracks.");
    }
    TCdDisc disc;
    disc.Drive = drive;
    // The lead-out serves as the end of the last track.
    disc.EndSector = cdio_get_track_lsn(cd.get(), CDIO_CDROM_LEADOUT_TRACK);
    bool anyAudio = false;
    for (track_t t = first; t < first + count; ++t) {
        TCdTrack track;
        track.Number = t;
        track.FirstSector = cdio_get_track_lsn(cd.get(), t);
        // A track runs up to the next track's start: a track at sector 0 followed by one at 15000
        // gets 15000 sectors, 200 seconds.
        const lsn_t next = t + 1 < first + count ? cdio_get_track_lsn(cd.get(), track_t(t + 1)) : disc.EndSector;
        // Clamped so a next start before this one gives 0 sectors, not a negative count.
        track.Sectors = std::max<int32_t>(0, next - track.FirstSector);
        track.Audio = cdio_get_track_format(cd.get(), t) == TRACK_FORMAT_AUDIO;
        anyAudio = anyAudio || track.Audio;
        disc.Tracks.push_back(track);
    }
    // Only a disc with no audio track fails; on a mixed disc the data tracks stay in the list with
    // Audio false.
    if (!anyAudio)
        throw TCdError("The disc in " + drive + " has no audio tracks (it holds data only).");
    return disc;
}

std::vector<std::string> ListOpticalDrives()
{
    // A machine without drives is ordinary, so the library's own warnings are kept off standard
    // error.
    SilenceCdLibraryLog();
    std::vector<std::string> drives;
    char** list = cdio_get_devices(DRIVER_DEVICE);
    if (!list)
        return drives;
    for (char** d = list; *d; ++d) {
        std::error_code ec;
        // Resolving links makes two names of one drive (a link and its device node) count once; a
        // name that cannot be resolved is kept as given.
        fs::path path = fs::canonical(*d, ec);
        std::string name = ec ? std::string(*d) : path.string();
        if (std::find(drives.begin(), drives.end(), name) == drives.end())
            drives.push_back(name);
    }
    cdio_free_device_list(list);
    std::sort(drives.begin(), drives.end());
    return drives;
}
