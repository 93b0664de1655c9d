// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/MediaTypes.h"

namespace playback {

// Any value outside the listed cases falls through to "none", as None does.
const char* SubTypeName(TSubType subtype)
{
    switch (subtype) {
    case TSubType::NV12:
        return "NV12";
    case TSubType::YV12:
        return "YV12";
    case TSubType::RGB32:
        return "RGB32";
    case TSubType::PCM:
        return "PCM";
    case TSubType::None:
        break;
    }
    return "none";
}

// RGB counts only at 32 bits, so a 24-bit BI_RGB header gives None. YV12 and NV12 match on the
// compression code alone.
TSubType SubTypeFromBitmap(const TBitmapInfoHeader& h)
{
    if (h.biCompression == BI_RGB && h.biBitCount == 32)
        return TSubType::RGB32;
    if (h.biCompression == FOURCC_YV12)
        return TSubType::YV12;
    if (h.biCompression == FOURCC_NV12)
        return TSubType::NV12;
    return TSubType::None;
}

}  // namespace playback
