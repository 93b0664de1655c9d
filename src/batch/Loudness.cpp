// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Loudness.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>

namespace {

// "%.2f" with a point whatever the locale.
std::string Number(double value)
{
    // snprintf follows the C locale's decimal separator; a comma is turned into the point the
    // filter options need, so -1.5 gives "-1.50".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

bool ReadValue(const std::string& log, const char* name, double& value)
{
    // The decimal separator is the C library's: a comma under some locales.
    const std::regex pattern(std::string("\"") + name + R"re("\s*:\s*"([-+]?[0-9]+([.,][0-9]+)?|[-+]?inf)")re");
    // Finds "name" : "value" with a signed decimal value (point or comma) or a signed inf; the
    // first match in the text counts.
    std::smatch match;
    if (!std::regex_search(log, match, pattern))
        return false;
    std::string text = match[1].str();
    std::replace(text.begin(), text.end(), ',', '.');
    // std::from_chars takes no leading plus sign, so it is dropped.
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "inf" parses but is not finite, so it fails the read, as does any text not parsed to its
    // end.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

std::string LoudnessMeasureFilter(int targetLufs)
{
    return "loudnorm=I=" + std::to_string(targetLufs) + ":TP=" + Number(kLoudnessTruePeak) +
           ":LRA=" + Number(kLoudnessRange) + ":print_format=json";
}

TLoudnessMeasure ParseLoudnessReport(const std::string& log)
{
    TLoudnessMeasure m;
    // The last report counts: the log may hold one of an earlier run.
    const size_t at = log.rfind("\"input_i\"");
    // Without a report the measure stays not Valid, with every value 0.
    if (at == std::string::npos)
        return m;
    const std::string report = log.substr(at);
    // All five values must be read; the && stops at the first failure, leaving the later values at
    // 0.
    m.Valid = ReadValue(report, "input_i", m.Integrated) && ReadValue(report, "input_tp", m.TruePeak) &&
              ReadValue(report, "input_lra", m.Range) && ReadValue(report, "input_thresh", m.Threshold) &&
              ReadValue(report, "target_offset", m.Offset);
    return m;
}

std::string LoudnessApplyFilter(int targetLufs, const TLoudnessMeasure& m, int sampleRate)
{
    // The sample rate falls back to 48000 when none is known (0 or less).
    return "loudnorm=I=" + std::to_string(targetLufs) + ":TP=" + Number(kLoudnessTruePeak) +
           ":LRA=" + Number(kLoudnessRange) + ":measured_I=" + Number(m.Integrated) +
           ":measured_TP=" + Number(m.TruePeak) + ":measured_LRA=" + Number(m.Range) +
           ":measured_thresh=" + Number(m.Threshold) + ":offset=" + Number(m.Offset) + ":linear=true" +
           ",aresample=" + std::to_string(sampleRate > 0 ? sampleRate : 48000);
}
