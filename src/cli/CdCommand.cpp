// SPDX-License-Identifier: GPL-3.0-or-later
#include "CdCommand.h"

#include "cd/CdDisc.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// Minutes, seconds and CD frames (75 a second), as CD tools show positions on a disc.
std::string Msf(int64_t sectors)
{
    // Example: 187 sectors are 2 seconds and 37 frames, shown as 00:02.37, and 4500 sectors show
    // 01:00.00. Minutes are not limited to two digits.
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", static_cast<long long>(sectors / 75 / 60),
                  static_cast<long long>(sectors / 75 % 60), static_cast<long long>(sectors % 75));
    return text;
}

// whole is the complete --tracks text, quoted in the message so the user sees what was typed.
int Number(const std::string& text, const std::string& whole)
{
    size_t used = 0;
    int n = -1;
    try {
        // stoi throws on text with no leading number or on one out of int range; both cases end up
        // with used == 0.
        n = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Rejects trailing characters such as "3a", empty parts and numbers outside 1..99.
    if (used == 0 || used != text.size() || n < 1 || n > 99)
        throw std::invalid_argument("--tracks takes track numbers and ranges such as 1,3-5, not \"" + whole + "\"");
    return n;
}

}  // namespace

int ListCd(const std::string& path)
{
    try {
        TCdDisc disc = ReadCdDisc(path);
        std::cout << "Tracks of " << path << " (minutes:seconds.frames, 75 frames a second)\n";
        for (const TCdTrack& t : disc.Tracks) {
            std::cout << "Track " << t.Number << ": start " << Msf(t.FirstSector) << ", length " << Msf(t.Sectors)
                      << (t.Audio ? "" : ", data");
            // A track is flagged when it reaches past the disc's end sector or has no sectors at
            // all.
            if (t.FirstSector + t.Sectors > disc.EndSector || t.Sectors == 0)
                std::cout << ", cut off: the disc ends at " << Msf(disc.EndSector);
            std::cout << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}

std::set<int> ParseTrackSelection(const std::string& text)
{
    std::set<int> tracks;
    std::stringstream in(text);
    std::string part;
    // Example: "1,3-5" splits into "1" and "3-5", giving {1,3,4,5}. Repeated numbers merge in the
    // set.
    while (std::getline(in, part, ',')) {
        size_t dash = part.find('-');
        if (dash == std::string::npos) {
            tracks.insert(Number(part, text));
            continue;
        }
        // Only the first dash splits, so in "3-5-7" the upper number is "5-7", which Number
        // rejects.
        int from = Number(part.substr(0, dash), text), to = Number(part.substr(dash + 1), text);
        if (to < from)
            throw std::invalid_argument("--tracks: the range " + part + " runs backwards");
        for (int n = from; n <= to; ++n)
            tracks.insert(n);
    }
    // getline gives no empty last part after a trailing comma, so "1," is caught here. An empty
    // text leaves tracks empty, so text.back() is read only when text is not empty.
    if (tracks.empty() || text.back() == ',')
        throw std::invalid_argument("--tracks takes track numbers and ranges such as 1,3-5, not \"" + text + "\"");
    return tracks;
}
