// SPDX-License-Identifier: GPL-3.0-or-later
// The graph's reference clock: a monotonic time in 100 ns units. The system clock serves when no
// renderer offers its own (an audio device that paces the sound).
#pragma once

#include "preview/playback/MediaTypes.h"

namespace playback {

class TReferenceClock {
public:
    virtual ~TReferenceClock() = default;
    virtual TReferenceTime GetTime() = 0;
};

class TSystemClock : public TReferenceClock {
public:
    TReferenceTime GetTime() override;
};

}  // namespace playback
