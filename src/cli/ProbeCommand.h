// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli profiles / probe.
#pragma once

#include <string>
#include <vector>

// One line per offered catalogue entry: "Category-Description", a tab, the extension.
int ListProfiles();
// The probe summary of each file, as text or as one JSON array.
int ProbeFiles(const std::vector<std::string>& files, bool json);
