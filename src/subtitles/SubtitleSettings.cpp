// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/SubtitleSettings.h"

#include <algorithm>
#include <cmath>

namespace {

double Clamp(double value, const TSubtitleRange& range)
{
    // std::clamp passes NaN through, because every comparison with it is false, so NaN is mapped
    // to the range's minimum here.
    if (std::isnan(value))
        return range.Min;
    return std::clamp(value, range.Min, range.Max);
}

}  // namespace

void TSubtitleSettings::SetEFontSize(double size)
{
    FEFontSize = Clamp(size, FontSizeRange);
}
void TSubtitleSettings::SetEObwodka(double width)
{
    FEObwodka = Clamp(width, ObwodkaRange);
}
void TSubtitleSettings::SetFontVol(double percent)
{
    FFontVol = Clamp(percent, FontVolRange);
}
void TSubtitleSettings::SetNapisyCzas(double seconds)
{
    FNapisyCzas = Clamp(seconds, NapisyCzasRange);
}
void TSubtitleSettings::SetNapisBottom(double percent)
{
    FNapisBottom = Clamp(percent, NapisBottomRange);
}
void TSubtitleSettings::SetFWidth(double percent)
{
    FFWidth = Clamp(percent, FWidthRange);
}

void TSubtitleSettings::SetIQTime(int speed)
{
    // Clamped first, then rounded to the nearest multiple of the 500 step: 4300 gives 8.6 steps,
    // rounded to 9, so 4500; 9999 is clamped to 5500 and 1000 to 2500.
    const double stepped = std::round(Clamp(speed, IQTimeRange) / IQTimeRange.Step) * IQTimeRange.Step;
    FIQTime = static_cast<int>(stepped);
}

void TSubtitleSettings::SetFontType(int type)
{
    if (type < ftTransparent || type > ftTranslucentXP)
        return;
    FFontType = type == ftTranslucentXP ? ftOpaque : static_cast<TSubFontType>(type);
}

uint32_t TSubtitleSettings::FontColorRef() const
{
    // Red goes to the low byte and blue to the third: QColor(255, 128, 0) gives 0x000080FF.
    return uint32_t(FFontColor.red()) | uint32_t(FFontColor.green()) << 8 | uint32_t(FFontColor.blue()) << 16;
}

void TSubtitleSettings::SetFontColorRef(uint32_t colorRef)
{
    // Unpacks the same layout as FontColorRef, so a round trip keeps the colour; the top byte is
    // ignored.
    FFontColor = QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}
