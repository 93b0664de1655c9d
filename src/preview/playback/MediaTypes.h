// SPDX-License-Identifier: GPL-3.0-or-later
// Media types of the playback graph: what a pin offers and a renderer accepts (picture formats with a
// bitmap header, PCM sound with a wave format), result codes, and the 100 ns time unit.
#pragma once

#include <cstdint>
#include <string>

namespace playback {

// Result codes of pins, renderers and seeking (the platform's values where it has them).
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
// A fill that has nothing ready yet: the streaming loop releases the sample and asks again.
inline constexpr HRESULT S_RETRY_LATER = 99;
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);
inline constexpr HRESULT E_POINTER = int32_t(0x80004003);
inline constexpr HRESULT E_FAIL = int32_t(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = int32_t(0x8004022A);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = int32_t(0x80040209);
inline bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}
inline bool Failed(HRESULT hr)
{
    return hr < 0;
}

// Graph times are counted in 100 ns units.
using TReferenceTime = int64_t;
inline constexpr TReferenceTime UNITS = 10'000'000;

enum class TMajorType { None, Video, Audio, Stream };
enum class TSubType { None, NV12, YV12, RGB32, PCM };
enum class TFormatType { None, VideoInfo, WaveFormatEx };

const char* SubTypeName(TSubType subtype);

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t FOURCC_YV12 = MakeFourCC('Y', 'V', '1', '2');
inline constexpr uint32_t FOURCC_NV12 = MakeFourCC('N', 'V', '1', '2');

struct TRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

struct TBitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct TVideoInfoHeader {
    TRect rcSource;
    TRect rcTarget;
    uint32_t dwBitRate = 0;
    uint32_t dwBitErrorRate = 0;
    TReferenceTime AvgTimePerFrame = 0;
    // The shape the picture is shown in (16:9 for a widescreen DVD's 720 x 576 pixels); 0: the pixels are
    // square.
    uint32_t dwPictAspectRatioX = 0;
    uint32_t dwPictAspectRatioY = 0;
    TBitmapInfoHeader bmiHeader;
};

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// A wave format; the last three fields belong to the extensible form (cbSize 22).
struct TWaveFormat {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    uint16_t wValidBitsPerSample = 0;
    uint32_t dwChannelMask = 0;
    bool subFormatPcm = false;
};

struct TMediaType {
    TMajorType majortype = TMajorType::None;
    TSubType subtype = TSubType::None;
    bool bFixedSizeSamples = false;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 0;
    TFormatType formattype = TFormatType::None;
    uint32_t cbFormat = 0;  // size of the platform's format block
    TVideoInfoHeader video;
    TWaveFormat wave;

    bool IsVideo() const { return majortype == TMajorType::Video && formattype == TFormatType::VideoInfo; }
    bool IsAudio() const { return majortype == TMajorType::Audio && formattype == TFormatType::WaveFormatEx; }
};

// The subtype a bitmap header describes (RGB32, YV12 or NV12), None for anything else.
TSubType SubTypeFromBitmap(const TBitmapInfoHeader& h);

}  // namespace playback
