// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/DisplayRotation.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdio>

namespace display {

const int32_t* StreamMatrix(const AVStream* st)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Side data shorter than nine 32-bit values is treated as no matrix.
    return data && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(data) : nullptr;
}

double Rotation(const int32_t* matrix)
{
    double theta = 0;
    if (matrix) {
        double r = av_display_rotation_get(matrix);  // counter-clockwise
        if (std::isfinite(r))
            theta = -std::round(r);
    }
    // The angle is wrapped into 0..360, e.g. -90 becomes -90 - 360 * floor(-0.2475) = 270, and 360
    // becomes 0.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    return theta;
}

std::vector<std::pair<std::string, std::string>> UprightFilters(const int32_t* matrix)
{
    const double theta = Rotation(matrix);
    // A quarter turn only happens with a matrix, so matrix is non-null here; a positive matrix[3]
    // marks a mirrored picture, which gets cclock_flip.
    if (std::fabs(theta - 90) < 1.0)
        return {{"transpose", matrix[3] > 0 ? "cclock_flip" : "clock"}};
    if (std::fabs(theta - 180) < 1.0) {
        std::vector<std::pair<std::string, std::string>> steps;
        // For a half turn the flips follow the signs of the diagonal; both negative is a plain
        // 180-degree turn, giving hflip then vflip.
        if (matrix[0] < 0)
            steps.emplace_back("hflip", "");
        if (matrix[4] < 0)
            steps.emplace_back("vflip", "");
        return steps;
    }
    if (std::fabs(theta - 270) < 1.0)
        return {{"transpose", matrix[3] < 0 ? "clock_flip" : "cclock"}};
    // Any other angle goes to the rotate filter as an expression in radians, e.g.
    // "45.000000*PI/180".
    if (std::fabs(theta) > 1.0) {
        char angle[64];
        std::snprintf(angle, sizeof angle, "%f*PI/180", theta);
        return {{"rotate", angle}};
    }
    // With no turn, a negative matrix[4] still marks a vertical mirror; the null check is needed
    // because Rotation gives 0 without a matrix.
    if (matrix && matrix[4] < 0)
        return {{"vflip", ""}};
    return {};
}

std::string UprightFilterText(int rotation)
{
    int32_t matrix[9];
    av_display_rotation_set(matrix, rotation);  // clockwise, as Rotation() reads it back
    std::string text;
    for (const auto& [name, args] : UprightFilters(matrix))
        text += (text.empty() ? "" : ",") + name + (args.empty() ? "" : "=" + args);
    return text;
}

}  // namespace display
