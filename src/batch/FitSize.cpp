// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/FitSize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

constexpr double kMegabyte = 1048576.0;

}  // namespace

TFitSizePlan PlanFitSize(int64_t targetBytes, int64_t lengthMs, int64_t audioBitrate)
{
    TFitSizePlan plan;
    if (lengthMs <= 0) {
        plan.Fits = true;
        plan.VideoBitrate = kWatchableVideoBitrate;
        return plan;
    }
    // Example: a 10 MB target, 60 000 ms and 128 000 bit/s sound give 83 886 080 × 0.94 ≈ 78 852
    // 915 usable bits, 1 314 215 bit/s in all and 1 186 215 bit/s for video, which fits.
    const double usableBits = double(targetBytes) * 8.0 * (1.0 - kFitSizeMargin);
    const double totalRate = usableBits * 1000.0 / double(lengthMs);
    // A negative audio rate counts as no sound.
    const double videoRate = totalRate - double(std::max<int64_t>(audioBitrate, 0));
    if (videoRate >= double(kWatchableVideoBitrate)) {
        plan.Fits = true;
        plan.VideoBitrate = static_cast<int64_t>(videoRate);
        return plan;
    }
    // The size at which video gets exactly the watchable rate, margin included: 600 000 ms with
    // 128 000 bit/s sound needs 328 000 × 600 / 8 / 0.94 ≈ 26 170 213 bytes, rounded up to 25 MB.
    const double neededBytes = double(kWatchableVideoBitrate + std::max<int64_t>(audioBitrate, 0)) * double(lengthMs) /
                               1000.0 / 8.0 / (1.0 - kFitSizeMargin);
    plan.SmallestBytes = static_cast<int64_t>(std::ceil(neededBytes / kMegabyte) * kMegabyte);
    return plan;
}

std::string MegabytesText(int64_t bytes)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", double(bytes) / kMegabyte);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), ',', '.');  // whatever the locale
    // Trailing zeros go, then a bare point: "0.50" becomes "0.5" and "8.00" becomes "8".
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + " MB";
}

std::string PassLogFile(const std::string& output)
{
    // The process id keeps concurrent runs apart, and the hash of the output path separates the
    // outputs within one run.
    const size_t key = std::hash<std::string>{}(output);
    return (std::filesystem::temp_directory_path() /
            ("movelta-pass-" + std::to_string(getpid()) + "-" + std::to_string(key) + ".log"))
        .string();
}

void RemovePassLog(const std::string& passLog)
{
    std::error_code ec;
    // The error_code overload makes a missing file a quiet no-op instead of an exception.
    for (const char* suffix : {"", ".mbtree", ".temp", ".mbtree.temp"})
        std::filesystem::remove(passLog + suffix, ec);
}
