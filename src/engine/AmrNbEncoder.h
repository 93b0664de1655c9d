// SPDX-License-Identifier: GPL-3.0-or-later
// AMR-NB encoding through libopencore-amrnb, used when FFmpeg has no "libopencore_amrnb" encoder.
// Input: 160 samples of 8000 Hz mono signed 16-bit per frame; output: one storage-format frame
// (table-of-contents byte + speech bits), as the 3GPP/AMR containers carry it.
#pragma once

#include <cstdint>
#include <vector>

class TAmrNbEncoder {
public:
    static constexpr int FrameSamples = 160;
    static constexpr int SampleRate = 8000;

    // Chooses the AMR mode whose bit rate is nearest to bitrate (bits per second).
    explicit TAmrNbEncoder(int bitrate);
    ~TAmrNbEncoder();
    TAmrNbEncoder(const TAmrNbEncoder&) = delete;
    TAmrNbEncoder& operator=(const TAmrNbEncoder&) = delete;

    static bool Available() { return true; }
    // Mode index 0..7 of a bit rate (nearest), and the bit rate of a mode.
    static int ModeForBitrate(int bitrate);
    static int BitrateOfMode(int mode);

    int Mode() const { return mode_; }
    int Bitrate() const { return BitrateOfMode(mode_); }
    // Encodes exactly FrameSamples samples (a shorter last frame is padded with silence).
    // Returns the encoded bytes (empty on failure).
    std::vector<uint8_t> Encode(const int16_t* samples, int count);

private:
    void* state_ = nullptr;
    int mode_ = 7;
};
