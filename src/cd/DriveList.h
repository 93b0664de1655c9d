// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's optical drives for the Add DVD and Add CD menus.
#pragma once

#include <string>
#include <vector>

// Device paths of the optical drives (for example /dev/sr0), in the order the system lists them.
std::vector<std::string> OpticalDrives();
// The folders where discs of those drives are mounted now.
std::vector<std::string> OpticalMountPoints(const std::vector<std::string>& drives);
