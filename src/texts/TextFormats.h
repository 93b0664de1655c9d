// SPDX-License-Identifier: GPL-3.0-or-later
// Text formats shown in the job list and the info window.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// A millisecond count as "hh:mm:ss" (hours not limited to 24).
std::string DurationText(int64_t ms);
// A byte count as "x.xx MB" below 1024 MB, else "x.xx GB".
std::string SizeText(int64_t bytes);
// Bits per second as "N kb" (kilobits, no decimals).
std::string KbText(double bitsPerSecond);
// The label of an aspect ratio: "TV(4:3)", "HDTV(16:9)", "16:9", "3:2", "5:4", else the ratio with
// three decimals.
std::string AspectLabel(double aspect);
// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message with "%1", "%2" ... "%9" replaced by the values in order (a language file's text takes no
// printf formats); a number without a value stays as it is.
std::string FillIn(const std::string& text, std::initializer_list<std::string> values);
