// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/MediaSample.h"

#include <algorithm>

namespace playback {

void TMediaSample::Reset()
{
    borrowed_ = nullptr;
    length_ = 0;
    start_ = stop_ = 0;
    hasTime_ = false;
    mediaStart_ = mediaStop_ = 0;
    sync_ = discontinuity_ = false;
    mediaType_.reset();
}

// Refused with E_UNEXPECTED while committed. Otherwise each field is raised to at least 1, so a
// request of {0 buffers, 0 bytes} is granted and reported back as {1, 1}.
HRESULT TMemAllocator::SetProperties(const TAllocatorProperties& request, TAllocatorProperties& actual)
{
    std::lock_guard lock(mutex_);
    if (committed_)
        return E_UNEXPECTED;
    // ReleaseBuffer treats the last cBuffers entries of samples_ as the current pool, so this
    // count must not change while committed.
    props_.cBuffers = std::max(request.cBuffers, 1);
    props_.cbBuffer = std::max(request.cbBuffer, 1);
    actual = props_;
    return S_OK;
}

TAllocatorProperties TMemAllocator::GetProperties() const
{
    std::lock_guard lock(mutex_);
    return props_;
}

HRESULT TMemAllocator::Commit()
{
    std::lock_guard lock(mutex_);
    if (committed_)
        return S_OK;
    if (props_.cBuffers <= 0)
        return E_UNEXPECTED;
    // New samples are appended after any samples of an earlier pool that are still out. That keeps
    // the newest cBuffers entries as the current pool.
    for (int i = 0; i < props_.cBuffers; ++i) {
        samples_.push_back(std::make_unique<TMediaSample>(size_t(props_.cbBuffer)));
        free_.push_back(samples_.back().get());
    }
    committed_ = true;
    return S_OK;
}

HRESULT TMemAllocator::Decommit()
{
    std::lock_guard lock(mutex_);
    committed_ = false;
    // Only free samples are destroyed here. Samples still out stay owned by samples_ until
    // ReleaseBuffer erases them.
    for (TMediaSample* s : free_)
        std::erase_if(samples_, [s](const auto& p) { return p.get() == s; });
    free_.clear();
    cond_.notify_all();
    return S_OK;
}

TMediaSample* TMemAllocator::GetBuffer()
{
    std::unique_lock lock(mutex_);
    // Wakes on a returned sample or on Decommit. Decommit wins even when samples are free.
    cond_.wait(lock, [&] { return !committed_ || !free_.empty(); });
    if (!committed_)
        return nullptr;
    TMediaSample* s = free_.back();
    free_.pop_back();
    s->Reset();
    return s;
}

void TMemAllocator::ReleaseBuffer(TMediaSample* sample)
{
    if (!sample)
        return;
    std::lock_guard lock(mutex_);
    // A sample of a pool decommitted while it was out is freed; one of the committed pool goes back.
    if (committed_ && samples_.size() >= size_t(props_.cBuffers)) {
        bool current = false;
        for (size_t i = samples_.size() - size_t(props_.cBuffers); i < samples_.size(); ++i)
            current = current || samples_[i].get() == sample;
        if (current) {
            free_.push_back(sample);
            cond_.notify_all();
            return;
        }
    }
    std::erase_if(samples_, [sample](const auto& p) { return p.get() == sample; });
}

}  // namespace playback
