// SPDX-License-Identifier: GPL-3.0-or-later
// Filling a job's probe summary from the media probe.
#pragma once

#include "jobs/JobRecord.h"
#include "probe/AVProbe.h"

#include <string>

struct TProbeResult {
    bool Opened = false;  // the probe could open the input
    std::string Error;    // why not, when the probe raised an error
    TProbeInfo Info;
    TAVProbeBitmap Picture;  // the first picture of the main video stream, when asked for and decodable
};

// Probes one input (a file or a "stream:" name) into a summary; reports whether it could be opened.
// The summary comes from the container's and streams' headers; a picture is decoded only with
// firstPicture.
TProbeResult ProbeFileChecked(const std::string& name, bool firstPicture = false);
// The summary alone (an input that cannot be opened gives the empty summary with its "-" texts).
TProbeInfo ProbeFile(const std::string& name);
