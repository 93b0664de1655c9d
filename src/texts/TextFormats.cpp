// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/TextFormats.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The size pass consumes a va_list, so it works on a copy and the writing pass still has the
    // original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // Zero or a negative result (an encoding error) leaves the text empty.
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return text;
}

std::string DurationText(int64_t ms)
{
    // 3725000 ms gives "01:02:05".
    int64_t seconds = ms / 1000;
    return Format("%.2lld:%.2d:%.2d", static_cast<long long>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
}

std::string SizeText(int64_t bytes)
{
    double mb = bytes / 1048576.0;
    if (mb < 1024)
        return Format("%.2f MB", mb);
    return Format("%.2f GB", bytes / 1073741824.0);
}

std::string KbText(double bitsPerSecond)
{
    return Format("%0.0f kb", bitsPerSecond / 1000);
}

std::string AspectLabel(double aspect)
{
    struct Label {
        double ratio;
        const char* text;
    };
    static const Label labels[] = {
        {1.33, "TV(4:3)"}, {1.77, "HDTV(16:9)"}, {1.78, "16:9"}, {1.80, "16:9"}, {1.52, "3:2"}, {1.25, "5:4"},
    };
    // Ratios are compared as two-decimal text and the first match wins: 1.7778 prints "1.78" and
    // matches the 1.78 entry; 2.35 matches none and gives "2.350".
    std::string shown = Format("%.2f", aspect);
    for (const Label& l : labels)
        if (shown == Format("%.2f", l.ratio))
            return l.text;
    return Format("%.3f", aspect);
}

std::string FillIn(const std::string& text, std::initializer_list<std::string> values)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The character after '%' minus '1' picks the value; '0' or any lower character wraps to a
        // huge size_t and is left as it is. With {"a", "b"}, "%2 of %1" gives "b of a".
        const size_t n = i + 1 < text.size() ? size_t(text[i + 1] - '1') : values.size();
        if (text[i] == '%' && n < values.size()) {
            out += *(values.begin() + n);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
