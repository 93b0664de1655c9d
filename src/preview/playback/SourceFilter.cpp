// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/SourceFilter.h"

namespace playback {

// Pins are activated in index order, only when coming from Stopped; the first failure is returned
// and the state is left as it was.
HRESULT TBaseSourceFilter::Pause()
{
    std::lock_guard lock(stateMutex_);
    if (state_ == TFilterState::Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            HRESULT hr = GetPin(i)->Active();
            if (Failed(hr))
                return hr;
        }
    }
    state_ = TFilterState::Paused;
    return S_OK;
}

HRESULT TBaseSourceFilter::Run(TReferenceTime)
{
    HRESULT hr = S_OK;
    // Pause takes stateMutex_ itself and std::mutex is not recursive, so it is called before
    // locking here; the start time is not used.
    if (State() == TFilterState::Stopped)
        hr = Pause();
    std::lock_guard lock(stateMutex_);
    state_ = TFilterState::Running;
    return hr;
}

HRESULT TBaseSourceFilter::Stop()
{
    std::lock_guard lock(stateMutex_);
    // Inactive results are ignored, so Stop always ends Stopped and returns S_OK.
    for (int i = 0; i < GetPinCount(); ++i)
        GetPin(i)->Inactive();
    state_ = TFilterState::Stopped;
    return S_OK;
}

TFilterState TBaseSourceFilter::State() const
{
    std::lock_guard lock(stateMutex_);
    return state_;
}

void TBaseSourceFilter::JoinGraph(TFilterGraph* graph, IGraphEventSink* sink)
{
    {
        std::lock_guard lock(stateMutex_);
        graph_ = graph;
    }
    // Each pin reports its events to sink.
    for (int i = 0; i < GetPinCount(); ++i)
        GetPin(i)->SetEventSink(sink);
}

TFilterGraph* TBaseSourceFilter::Graph() const
{
    std::lock_guard lock(stateMutex_);
    return graph_;
}

}  // namespace playback
