// SPDX-License-Identifier: GPL-3.0-or-later
#include "cd/DriveList.h"

#include "cd/CdDisc.h"

#include <fstream>
#include <sstream>

std::vector<std::string> OpticalDrives()
{
    // The list comes unchanged from the CD disc code's drive listing.
    return ListOpticalDrives();
}

std::vector<std::string> OpticalMountPoints(const std::vector<std::string>& drives)
{
    std::vector<std::string> mounts;
    // Each /proc/mounts line begins with the device and the folder it is mounted on. An unreadable
    // file gives no folders, and a drive mounted twice gives both of its folders.
    std::ifstream in("/proc/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, folder;
        fields >> device >> folder;
        // Matched only on the exact device text, so another name for the same drive is not
        // matched.
        for (const std::string& drive : drives)
            if (device == drive)
                mounts.push_back(folder);
    }
    return mounts;
}
