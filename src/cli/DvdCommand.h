// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli dvd: the titles of a DVD with their length, chapters, audio and subtitle streams and angles.
#pragma once

#include <string>

int ListDvd(const std::string& path);
