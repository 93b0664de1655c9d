// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli profiles / probe.
#pragma once

#include <string>
#include <vector>

// One line per offered catalogue entry: "Category-Description", a tab, the extension.
int ListProfiles();
// The probe summary of each file, as text or as one JSON array. With a picture folder, the first picture
// of each file's main video stream is also decoded and written there as NAME.png.
int ProbeFiles(const std::vector<std::string>& files, bool json, const std::string& pictureFolder = {});
