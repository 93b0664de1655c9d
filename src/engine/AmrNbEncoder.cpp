// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AmrNbEncoder.h"

#include <opencore-amrnb/interf_enc.h>

#include <cstdlib>
#include <cstring>

namespace {
constexpr int kRates[8] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
}

// Encoder_Interface_init may fail and leave state_ null; Encode then returns empty vectors.
TAmrNbEncoder::TAmrNbEncoder(int bitrate) : state_(Encoder_Interface_init(0)), mode_(ModeForBitrate(bitrate)) {}

TAmrNbEncoder::~TAmrNbEncoder()
{
    if (state_)
        Encoder_Interface_exit(state_);
}

int TAmrNbEncoder::ModeForBitrate(int bitrate)
{
    int best = 0;
    // Ties keep the lower mode, since only a strictly closer rate replaces best. For example, 7000
    // is 300 from 6700 and 400 from 7400, so it gives mode 3.
    for (int i = 1; i < 8; i++)
        if (std::abs(kRates[i] - bitrate) < std::abs(kRates[best] - bitrate))
            best = i;
    return best;
}

int TAmrNbEncoder::BitrateOfMode(int mode)
{
    // Modes out of range are clamped, so -1 reads 4750 and 9 reads 12200.
    return kRates[mode < 0 ? 0 : mode > 7 ? 7 : mode];
}

std::vector<uint8_t> TAmrNbEncoder::Encode(const int16_t* samples, int count)
{
    if (!state_)
        return {};
    short frame[FrameSamples];
    std::memset(frame, 0, sizeof frame);
    // Samples past one frame are dropped, and a short or empty input leaves zeros (silence) in the
    // rest.
    if (count > FrameSamples)
        count = FrameSamples;
    if (count > 0)
        std::memcpy(frame, samples, size_t(count) * sizeof(short));
    uint8_t out[64];
    int n = Encoder_Interface_Encode(state_, ::Mode(mode_), frame, out, 0);
    if (n <= 0)
        return {};
    return std::vector<uint8_t>(out, out + n);
}
