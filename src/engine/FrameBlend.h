// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures blended into video frames in the frames' own pixel format (8-bit planar YUV). A picture is
// turned into the format's planes once, premultiplied, with its coverage per sample, and kept while
// it is in use: every frame after it pays only for the samples the picture covers.
#pragma once

#include "engine/AVVideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <vector>

namespace avconv {

class FrameBlender {
public:
    // Whether frames of this pixel format are blended in it: 8-bit YUV with one plane per component.
    static bool Blends(int format);
    // Blends the picture into the frame: a sample becomes the picture's (premultiplied) value + sample x
    // (1 - coverage). The frame must be writable and of a format Blends takes. The picture's colours
    // are turned into YUV by the frame's colour matrix (BT.601 where none is given) and range.
    void Blend(AVFrame* frame, const TAVOverlayPicture& picture);

private:
    // One plane's part of a picture: per sample the premultiplied value x 255 and the coverage 0..255.
    struct Plane {
        int left = 0, top = 0, width = 0, height = 0;  // in the plane's samples
        std::vector<uint16_t> value;
        std::vector<uint8_t> coverage;
        std::vector<int> first, last;  // per row the covered samples [first, last), to pass the rest by
    };
    struct Prepared {
        uint64_t key = 0;
        int left = 0, top = 0;
        int frameWidth = 0, frameHeight = 0, format = -1, colorspace = -1, range = -1;
        std::vector<Plane> planes;
    };
    const Prepared& PreparedFor(const AVFrame* frame, const TAVOverlayPicture& picture);
    static Prepared Prepare(const AVFrame* frame, const TAVOverlayPicture& picture);

    std::vector<Prepared> prepared_;  // least recently made first
};

}  // namespace avconv
