// SPDX-License-Identifier: GPL-3.0-or-later
// A view of a 32-bit BGRA picture held by the engine: VideoWidth x VideoHeight pixels of
// 4 bytes (blue, green, red, alpha), rows stored bottom-up, no padding between rows.
#pragma once

#include <cstddef>
#include <cstdint>

class TAVBitmap {
public:
    TAVBitmap(uint8_t* ABuf, int VideoWidth, int VideoHeight)
        : FBuffer(ABuf), FVideoWidth(VideoWidth), FVideoHeight(VideoHeight)
    {}

    uint8_t* Buffer() const { return FBuffer; }
    int VideoWidth() const { return FVideoWidth; }
    int VideoHeight() const { return FVideoHeight; }
    size_t ByteSize() const { return size_t(FVideoWidth) * size_t(FVideoHeight) * 4; }
    // Pixel row y counted from the top of the picture.
    uint8_t* TopRow(int y) const { return FBuffer + size_t(FVideoHeight - 1 - y) * size_t(FVideoWidth) * 4; }

private:
    uint8_t* FBuffer;  // not owned
    int FVideoWidth;
    int FVideoHeight;
};
