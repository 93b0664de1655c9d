// SPDX-License-Identifier: GPL-3.0-or-later
// Copies between the engine's frame bitmap (32-bit BGRA, bottom-up rows) and a QImage.
#pragma once

#include "engine/AVBitmap.h"

#include <stdexcept>

class QImage;

class EFrameBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes the image 32-bit and of the frame's size (only where it differs) and copies the frame into
// it upright.
void CopyDataToBitmap(const TAVBitmap& frame, QImage& image);
// Copies an upright 32-bit image of exactly the frame's size back into the frame; throws
// "Bitmap Pixel Format must be 32Bit", "Bitmap Width incorrect" or "Bitmap Height incorrect".
void CopyDataFromBitmap(const TAVBitmap& frame, const QImage& image);
