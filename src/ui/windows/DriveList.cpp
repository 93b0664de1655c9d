// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/DriveList.h"

#include <cdio/cdio.h>

#include <filesystem>
#include <fstream>
#include <sstream>

std::vector<std::string> OpticalDrives()
{
    std::vector<std::string> drives;
    // libcdio lists the hardware drive devices; a null list means none were found.
    char** list = cdio_get_devices(DRIVER_DEVICE);
    if (!list)
        return drives;
    for (char** d = list; *d; ++d) {
        std::error_code ec;
        // Resolving links makes different names for one drive collapse into a single entry; if
        // that fails, the listed name is used as given.
        std::string path = std::filesystem::weakly_canonical(*d, ec).string();
        if (ec || path.empty())
            path = *d;
        bool seen = false;
        for (const std::string& known : drives)
            seen = seen || known == path;
        // Duplicates after resolving are skipped, and only paths that exist are kept.
        if (!seen && std::filesystem::exists(path, ec))
            drives.push_back(path);
    }
    cdio_free_device_list(list);
    return drives;
}

std::vector<std::string> OpticalMountPoints(const std::vector<std::string>& drives)
{
    std::vector<std::string> mounts;
    // If the mount table cannot be opened, the loop never runs and the result is empty.
    std::ifstream in("/proc/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, folder;
        // The first two fields of each mount line are the device and the folder it is mounted on.
        fields >> device >> folder;
        // A drive matches only when the device text is identical, and each matching line adds one
        // folder.
        for (const std::string& drive : drives)
            if (device == drive)
                mounts.push_back(folder);
    }
    return mounts;
}
