// SPDX-License-Identifier: GPL-3.0-or-later
// A picture's display rotation: the display matrix a stream carries (phones store their pictures as
// taken and note the turn), read as the ffmpeg tool reads it, and the filters that show it upright.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVStream;

namespace display {

// The stream's display matrix (nine 32-bit values of its side data), or nullptr when it has none.
const int32_t* StreamMatrix(const AVStream* st);

// The clockwise turn, in degrees from 0 up to 360, that shows a picture with this matrix upright
// (0 for no matrix). DisplayRotation (engine/StreamFacts.h) gives it in whole degrees for a stream.
double Rotation(const int32_t* matrix);

// The filters, in order, that turn a picture with this matrix upright, as (name, arguments): a
// "transpose" for quarter turns, "hflip"/"vflip" for half turns and mirrors, "rotate" for other angles.
// None for an upright picture or no matrix.
std::vector<std::pair<std::string, std::string>> UprightFilters(const int32_t* matrix);

// The steps for a plain clockwise turn of that many degrees (no mirror) as filter-graph text, such as
// "transpose=clock" or "hflip,vflip"; empty for none.
std::string UprightFilterText(int rotation);

}  // namespace display
