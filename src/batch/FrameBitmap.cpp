// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/FrameBitmap.h"

#include <QImage>

#include <cstring>

void CopyDataToBitmap(const TAVBitmap& frame, QImage& image)
{
    const int w = frame.VideoWidth(), h = frame.VideoHeight();
    // The image is reallocated only when its size or format differs, so a reused image keeps its
    // buffer from frame to frame.
    if (image.width() != w || image.height() != h || image.format() != QImage::Format_ARGB32)
        image = QImage(w, h, QImage::Format_ARGB32);
    // Copied row by row because the image's scan lines may be padded; each row is w four-byte
    // pixels, taken through TopRow in top-to-bottom order.
    const size_t rowBytes = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), frame.TopRow(y), rowBytes);
}

void CopyDataFromBitmap(const TAVBitmap& frame, const QImage& image)
{
    // All three checks come before any copy, so a wrong image leaves the frame untouched.
    if (image.depth() != 32)
        throw EFrameBitmapError("Bitmap Pixel Format must be 32Bit");
    if (image.width() != frame.VideoWidth())
        throw EFrameBitmapError("Bitmap Width incorrect");
    if (image.height() != frame.VideoHeight())
        throw EFrameBitmapError("Bitmap Height incorrect");
    const size_t rowBytes = size_t(frame.VideoWidth()) * 4;
    for (int y = 0; y < frame.VideoHeight(); ++y)
        std::memcpy(frame.TopRow(y), image.constScanLine(y), rowBytes);
}
