// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/ReferenceClock.h"

#include <chrono>

namespace playback {

// Steady clock ticks converted to 100 ns units; its epoch is unspecified, so only differences
// between readings carry meaning.
TReferenceTime TSystemClock::GetTime()
{
    using namespace std::chrono;
    return duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace playback
