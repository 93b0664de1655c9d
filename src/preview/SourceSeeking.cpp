// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/SourceSeeking.h"

using namespace playback;

TBCSourceSeeking::TBCSourceSeeking(std::string name) : TBaseSourceFilter(std::move(name)) {}

HRESULT TBCSourceSeeking::GetCapabilities(uint32_t* caps)
{
    if (!caps)
        return E_POINTER;
    *caps = FSeekingCaps;
    return S_OK;
}

HRESULT TBCSourceSeeking::CheckCapabilities(uint32_t* caps)
{
    if (!caps)
        return E_POINTER;
    // S_OK only when every asked bit is among FSeekingCaps: with caps 0x05, 0x05 & 0x37 is 0x05,
    // so S_OK; with 0x08 the result is 0, so S_FALSE. The caller's value is never narrowed to the
    // supported bits.
    return (*caps & FSeekingCaps) == *caps ? S_OK : S_FALSE;
}

HRESULT TBCSourceSeeking::IsFormatSupported(TTimeFormat format)
{
    return format == TTimeFormat::MediaTime ? S_OK : S_FALSE;
}

HRESULT TBCSourceSeeking::QueryPreferredFormat(TTimeFormat* format)
{
    if (!format)
        return E_POINTER;
    *format = TTimeFormat::MediaTime;
    return S_OK;
}

HRESULT TBCSourceSeeking::GetTimeFormat(TTimeFormat* format)
{
    return QueryPreferredFormat(format);
}

HRESULT TBCSourceSeeking::IsUsingTimeFormat(TTimeFormat format)
{
    return IsFormatSupported(format);
}

HRESULT TBCSourceSeeking::SetTimeFormat(TTimeFormat format)
{
    return format == TTimeFormat::MediaTime ? S_OK : E_INVALIDARG;
}

HRESULT TBCSourceSeeking::GetDuration(int64_t* duration)
{
    if (!duration)
        return E_POINTER;
    std::lock_guard lock(FSeekingLock);
    *duration = FDuration;
    return S_OK;
}

HRESULT TBCSourceSeeking::GetStopPosition(int64_t* stop)
{
    if (!stop)
        return E_POINTER;
    std::lock_guard lock(FSeekingLock);
    *stop = FStop;
    return S_OK;
}

HRESULT TBCSourceSeeking::GetCurrentPosition(int64_t*)
{
    return E_NOTIMPL;
}

HRESULT TBCSourceSeeking::ConvertTimeFormat(int64_t* target, const TTimeFormat* targetFormat, int64_t source,
                                            const TTimeFormat* sourceFormat)
{
    if (!target)
        return E_POINTER;
    // A null format or None counts as media time, so a media-to-media conversion copies the value
    // unchanged; any other pair of formats is rejected.
    auto media = [](const TTimeFormat* f) { return !f || *f == TTimeFormat::MediaTime || *f == TTimeFormat::None; };
    if (media(targetFormat) && media(sourceFormat)) {
        *target = source;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT TBCSourceSeeking::SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags)
{
    const uint32_t stopPos = stopFlags & AM_SEEKING_PositioningBitsMask;
    // The stop flags may carry only positioning bits; any other bit fails before any position
    // changes.
    if (stopFlags & ~AM_SEEKING_PositioningBitsMask)
        return E_INVALIDARG;
    const uint32_t curPos = currentFlags & AM_SEEKING_PositioningBitsMask;
    // Non-zero current flags must name absolute or relative positioning; other bits beside that
    // part pass, but flags with no positioning part are rejected.
    if (currentFlags && curPos != AM_SEEKING_AbsolutePositioning && curPos != AM_SEEKING_RelativePositioning)
        return E_INVALIDARG;
    if ((currentFlags && !current) || (stopPos && !stop))
        return E_POINTER;
    {
        std::lock_guard lock(FSeekingLock);
        if (curPos == AM_SEEKING_AbsolutePositioning) {
            // The previous start is kept so that the seek can tell whether it moves forward, stays
            // or moves back.
            FOldStart = FStart;
            FStart = *current;
        } else if (curPos == AM_SEEKING_RelativePositioning) {
            FOldStart = FStart;
            FStart += *current;
        }
        // The incremental stop counts from the start just set above, so this must follow the start
        // update.
        if (stopPos == AM_SEEKING_AbsolutePositioning)
            FStop = *stop;
        else if (stopPos == AM_SEEKING_RelativePositioning)
            FStop += *stop;
        else if (stopPos == AM_SEEKING_IncrementalPositioning)
            FStop = FStart + *stop;
    }
    // The lock is released before the Change calls: ChangeStart waits for the reader thread, which
    // takes FSeekingLock itself while it seeks.
    HRESULT hr = S_OK;
    if (stopPos)
        hr = ChangeStop();
    if (currentFlags) {
        // A result from ChangeStart replaces the one from ChangeStop. Afterwards FStart may hold
        // the position the source actually reached, and that is what the caller gets back.
        hr = ChangeStart();
        std::lock_guard lock(FSeekingLock);
        *current = FStart;
    }
    return hr;
}

HRESULT TBCSourceSeeking::GetPositions(int64_t* current, int64_t* stop)
{
    std::lock_guard lock(FSeekingLock);
    if (current)
        *current = FStart;
    if (stop)
        *stop = FStop;
    return S_OK;
}

HRESULT TBCSourceSeeking::GetAvailable(int64_t* earliest, int64_t* latest)
{
    std::lock_guard lock(FSeekingLock);
    // The available range always begins at 0 and ends at the recorded duration.
    if (earliest)
        *earliest = 0;
    if (latest)
        *latest = FDuration;
    return S_OK;
}

HRESULT TBCSourceSeeking::SetRate(double rate)
{
    {
        std::lock_guard lock(FSeekingLock);
        // The rate is stored as given, with no range check; ChangeRate decides what a rate means.
        FRateSeeking = rate;
    }
    return ChangeRate();
}

HRESULT TBCSourceSeeking::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    std::lock_guard lock(FSeekingLock);
    *rate = FRateSeeking;
    return S_OK;
}

HRESULT TBCSourceSeeking::GetPreroll(int64_t* preroll)
{
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}
