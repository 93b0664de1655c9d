// SPDX-License-Identifier: GPL-3.0-or-later
// Samples and the allocator a pin fills them from. A sample is filled by the pin's streaming thread,
// delivered to the connected renderer (which copies what it keeps) and given back to the allocator.
#pragma once

#include "preview/playback/MediaTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace playback {

class TMediaSample {
public:
    explicit TMediaSample(size_t size) : data_(size) {}

    uint8_t* GetPointer() { return borrowed_ ? borrowed_ : data_.data(); }
    const uint8_t* GetPointer() const { return borrowed_ ? borrowed_ : data_.data(); }
    // Shows length bytes of the filler's own memory instead of the sample's buffer until the sample goes
    // back to the allocator: a delivery without a copy. The filler keeps that memory unchanged until the
    // receiver returns (receivers copy what they keep).
    void Borrow(uint8_t* data, int length)
    {
        borrowed_ = data;
        length_ = length;
    }
    int GetSize() const { return int(data_.size()); }
    void SetActualDataLength(int length) { length_ = length; }
    int GetActualDataLength() const { return length_; }

    void SetTime(TReferenceTime start, TReferenceTime stop)
    {
        start_ = start;
        stop_ = stop;
        hasTime_ = true;
    }
    bool GetTime(TReferenceTime& start, TReferenceTime& stop) const
    {
        start = start_;
        stop = stop_;
        return hasTime_;
    }
    void SetMediaTime(int64_t start, int64_t stop)
    {
        mediaStart_ = start;
        mediaStop_ = stop;
    }
    int64_t MediaStart() const { return mediaStart_; }
    int64_t MediaStop() const { return mediaStop_; }
    void SetSyncPoint(bool v) { sync_ = v; }
    bool IsSyncPoint() const { return sync_; }
    void SetDiscontinuity(bool v) { discontinuity_ = v; }
    bool IsDiscontinuity() const { return discontinuity_; }
    // A format change asked for by the renderer, seen by the next fill.
    const std::optional<TMediaType>& GetMediaType() const { return mediaType_; }
    void SetMediaType(std::optional<TMediaType> mt) { mediaType_ = std::move(mt); }

    // Clears times and flags (the allocator does this before handing the sample out again).
    void Reset();

private:
    std::vector<uint8_t> data_;
    uint8_t* borrowed_ = nullptr;
    int length_ = 0;
    TReferenceTime start_ = 0, stop_ = 0;
    bool hasTime_ = false;
    int64_t mediaStart_ = 0, mediaStop_ = 0;
    bool sync_ = false;
    bool discontinuity_ = false;
    std::optional<TMediaType> mediaType_;
};

struct TAllocatorProperties {
    int cBuffers = 0;
    int cbBuffer = 0;
};

// A fixed pool of equally sized samples.
class TMemAllocator {
public:
    // Asks for buffers; actual receives what was granted (the request as asked, at least 1 byte each).
    HRESULT SetProperties(const TAllocatorProperties& request, TAllocatorProperties& actual);
    TAllocatorProperties GetProperties() const;
    // Makes the samples; GetBuffer works only while committed.
    HRESULT Commit();
    // Wakes a waiting GetBuffer, which then gives null; samples still out are freed when they come
    // back. Never waits, so a streaming thread holding a sample may decommit (a format switch).
    HRESULT Decommit();
    // A free sample, waiting while all are out; null when not committed.
    TMediaSample* GetBuffer();
    void ReleaseBuffer(TMediaSample* sample);

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    TAllocatorProperties props_;
    bool committed_ = false;
    std::vector<std::unique_ptr<TMediaSample>> samples_;  // every sample not yet freed
    std::vector<TMediaSample*> free_;                     // free samples of the committed pool
};

}  // namespace playback
