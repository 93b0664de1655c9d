// SPDX-License-Identifier: GPL-3.0-or-later
// Clips that show which source picture and which source sound ended up where: every picture carries its
// number as a row of nine boxes (a binary code across the top quarter), the lower half turns white for a
// fifth of a second at 1 s, 3 s, 5 s ... and a beep starts at the same instants. Reading a file back
// decodes it with FFmpeg's libraries and gives the times (presentation timestamps, as a player uses them)
// of every flash and every beep, and the number of the first picture.
#pragma once

#include <string>
#include <vector>

namespace marks {

// Writes a clip of seconds at the frame rate; codecArgs choose the codecs (e.g. {"-c:v","wmv2","-c:a","wmav2"}).
bool MakeMarkedClip(const std::string& path, int rate, double seconds, const std::vector<std::string>& codecArgs);

struct Marks {
    std::vector<double> flashes;  // seconds at which the lower half turns white
    std::vector<double> beeps;    // seconds at which a beep starts
    int firstPicture = -1;        // the number the first decoded picture carries
    double firstPictureTime = 0;  // its presentation time, seconds
    int pictures = 0;             // decoded pictures
};
Marks ReadMarks(const std::string& path);

// Each flash's time minus the time of the beep nearest to it, in seconds.
std::vector<double> PictureLeads(const Marks& m);

}  // namespace marks
