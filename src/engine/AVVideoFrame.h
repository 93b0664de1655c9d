// SPDX-License-Identifier: GPL-3.0-or-later
// A video frame on its way to the encoder, as the converter's OnVideoFrame event offers it on the
// worker thread. Nothing is converted until the handler asks for pixels: then only the rows it asks
// for are converted to 32-bit BGRA, and only the rows it marks changed are converted back into the
// frame that is encoded.
#pragma once

#include <cstddef>
#include <cstdint>

class TAVVideoFrame {
public:
    virtual ~TAVVideoFrame() = default;
    TAVVideoFrame(const TAVVideoFrame&) = delete;
    TAVVideoFrame& operator=(const TAVVideoFrame&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Bytes from one row of the picture to the next (at least Width() * 4).
    int Stride() const { return FStride; }
    // The frame's source time in seconds.
    double TimeStamp() const { return FTimeStamp; }

    // The picture: Width() x Height() pixels of 4 bytes (blue, green, red, alpha 255), rows top-down,
    // Stride() bytes apart. Rows [top, bottom) (rounded out to whole chroma rows) hold this frame;
    // rows never asked for hold an older picture. Asking again for converted rows costs nothing.
    uint8_t* Pixels(int top, int bottom);
    uint8_t* Pixels() { return Pixels(0, FHeight); }
    // Rows [top, bottom) of the picture were drawn into: they go back into the frame (with the rows
    // asked for around them, rounded out to whole chroma rows) before it is encoded.
    void Changed(int top, int bottom);

    bool IsChanged() const { return FChangedBottom > FChangedTop; }
    int ChangedTop() const { return FChangedTop; }
    int ChangedBottom() const { return FChangedBottom; }
    // Rows of this frame converted so far.
    int ConvertedRows() const { return FConvertedBottom - FConvertedTop; }

protected:
    // rowUnit: the rows that share a chroma row (ranges are rounded out to it); wholeOnly: the picture
    // cannot be converted in parts (paletted formats and the like).
    TAVVideoFrame(int width, int height, int stride, double timeStamp, uint8_t* buffer, int rowUnit = 1,
                  bool wholeOnly = false);
    // Converts rows [top, bottom) of the frame into the picture buffer (the range is rounded already).
    virtual void ConvertRows(int top, int bottom) = 0;
    // The range rounded out to whole chroma rows and clamped to the picture.
    void Round(int& top, int& bottom) const;

    uint8_t* FBuffer;

private:
    int FWidth, FHeight, FStride;
    double FTimeStamp;
    int FRowUnit;
    bool FWholeOnly;
    int FConvertedTop = 0, FConvertedBottom = 0;
    int FChangedTop = 0, FChangedBottom = 0;
};
