// SPDX-License-Identifier: GPL-3.0-or-later
// A video frame on its way to the encoder, as the converter's OnVideoFrame event offers it on the
// worker thread. Nothing is converted until the handler asks for pixels: then only the rows it asks
// for are converted to 32-bit BGRA, and only the rows it marks changed are converted back into the
// frame that is encoded. A picture laid over the frame (a text drawn once) can instead be blended
// into the frame in its own pixel format, over the pixels it covers only.
#pragma once

#include <cstddef>
#include <cstdint>

// A picture to lay over frames: premultiplied 32-bit pixels in memory order blue, green, red, alpha
// (Qt's ARGB32_Premultiplied), its top left corner at (Left, Top) of the frame (parts outside the frame
// are left out). Key names the pixels: a picture with other pixels takes a new key (NewKey), so that a
// frame may keep what it prepared from a picture for the frames after it.
struct TAVOverlayPicture {
    const uint8_t* Pixels = nullptr;
    int Width = 0, Height = 0, Stride = 0;
    int Left = 0, Top = 0;
    uint64_t Key = 0;

    static uint64_t NewKey();
};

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
    // The shape of one pixel as the output shows it: its width over its height (1 for square pixels or
    // when unknown). A 16:9 picture of 720 x 480 pixels has 32/27.
    double PixelAspect() const { return FPixelAspect; }
    void SetPixelAspect(int num, int den) { FPixelAspect = num > 0 && den > 0 ? double(num) / den : 1.0; }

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

    // Whether Blend works on this frame: its pixel format is one the frame blends in, and nothing was
    // drawn into its pixels yet (drawn rows go back into the frame after any blend and would hide it).
    bool BlendsInPlace() const { return !IsChanged() && CanBlend(); }
    // Blends the picture into the frame in the frame's own pixel format: a pixel becomes picture +
    // pixel x (1 - picture alpha), and only the pixels the picture covers change (with a subsampled
    // format, the colour samples they share). Pixels asked for later, or asked for already, show the
    // result. Returns false, changing nothing, where BlendsInPlace is false.
    bool Blend(const TAVOverlayPicture& picture);
    // Pictures blended into this frame.
    int BlendedPictures() const { return FBlended; }

protected:
    // rowUnit: the rows that share a chroma row (ranges are rounded out to it); wholeOnly: the picture
    // cannot be converted in parts (paletted formats and the like).
    TAVVideoFrame(int width, int height, int stride, double timeStamp, uint8_t* buffer, int rowUnit = 1,
                  bool wholeOnly = false);
    // Converts rows [top, bottom) of the frame into the picture buffer (the range is rounded already).
    virtual void ConvertRows(int top, int bottom) = 0;
    // The range rounded out to whole chroma rows and clamped to the picture.
    void Round(int& top, int& bottom) const;
    // Blending in the frame's own pixel format (see Blend): whether this frame can, and the blend.
    virtual bool CanBlend() const { return false; }
    virtual void BlendPicture(const TAVOverlayPicture&) {}

    uint8_t* FBuffer;

private:
    int FWidth, FHeight, FStride;
    double FTimeStamp;
    double FPixelAspect = 1.0;
    int FRowUnit;
    bool FWholeOnly;
    int FConvertedTop = 0, FConvertedBottom = 0;
    int FChangedTop = 0, FChangedBottom = 0;
    int FBlended = 0;
};
