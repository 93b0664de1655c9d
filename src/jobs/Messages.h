// SPDX-License-Identifier: GPL-3.0-or-later
// The translatable message texts shown by the job core, with their built-in English texts.
#pragma once

#include <array>
#include <string>

constexpr int kMessageCount = 26;

class TMessages {
public:
    TMessages() { Reset(); }
    // Messages 0 to 22 get their built-in texts back; 23 to 25 keep what they hold.
    void Reset();
    static const char* BuiltIn(int index);

    std::string& operator[](int index) { return texts_.at(static_cast<size_t>(index)); }
    const std::string& operator[](int index) const { return texts_.at(static_cast<size_t>(index)); }

private:
    std::array<std::string, kMessageCount> texts_;
};
