// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobRecord.h"

#include <stdexcept>

TProbeStreams& TProbeStreams::operator=(const TProbeStreams& other)
{
    // Returning early on self-assignment matters, because the clear below would otherwise empty
    // the source before it is copied.
    if (this == &other)
        return *this;
    FEntries.clear();
    FEntries.reserve(other.FEntries.size());
    // Each entry is deep-copied into its own allocation.
    for (const auto& entry : other.FEntries)
        FEntries.push_back(std::make_unique<TFFProbe>(*entry));
    return *this;
}

TFFProbe& TProbeStreams::operator[](size_t index)
{
    if (index >= static_cast<size_t>(kMaxProbeStreams))
        throw std::out_of_range("stream entry " + std::to_string(index) + " of " + std::to_string(kMaxProbeStreams));
    // Writing index 3 when two entries exist makes entries 2 and 3 as defaults.
    while (FEntries.size() <= index)
        FEntries.push_back(std::make_unique<TFFProbe>());
    return *FEntries[index];
}

const TFFProbe& TProbeStreams::operator[](size_t index) const
{
    // Entries never written read as one shared default entry, and the list does not grow.
    static const TFFProbe unset;
    return index < FEntries.size() ? *FEntries[index] : unset;
}
