// SPDX-License-Identifier: GPL-3.0-or-later
// printf-style formatting into a std::string of any length, and trimming of control characters and
// blanks at both ends (as the option texts are read).
#pragma once

#include <cstdio>
#include <string>

namespace movelta {

template <typename... A>
std::string Fmt(const char* f, A... a)
{
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, f, a...);
    if (n < 0)
        return {};
    if (size_t(n) < sizeof buf)
        return std::string(buf, size_t(n));
    std::string s(size_t(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), f, a...);
    s.resize(size_t(n));
    return s;
}

inline std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= ' ')
        b++;
    while (e > b && (unsigned char)s[e - 1] <= ' ')
        e--;
    return s.substr(b, e - b);
}

}  // namespace movelta
