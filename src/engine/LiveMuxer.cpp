// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/LiveMuxer.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <algorithm>

// Frees the clones still held in both lists, including packets handed out by GetFrame and never
// released.
TLiveMuxer::~TLiveMuxer()
{
    for (auto* list : {&FH264PktList, &FWavPktList})
        for (AVPacket* p : *list)
            av_packet_free(&p);
}

TLiveMuxer& TLiveMuxer::Instance()
{
    static TLiveMuxer muxer;
    return muxer;
}

void TLiveMuxer::AddPacket(bool video, const AVPacket* packet)
{
    // Checked before taking the lock, so an inactive muxer drops the packet at once, without
    // waiting for room.
    if (!FActive)
        return;
    std::unique_lock<std::mutex> lock(FMutex);
    auto& list = video ? FH264PktList : FWavPktList;
    // A negative maximum counts as 0. For example, with the video maximum at 300 and 300 packets
    // queued, the producer waits until ReleasePkt, Clear or SetActive(false) notifies it.
    const size_t limit = size_t(std::max(0, video ? FMaxVideoPacket : FMaxAudioPacket));
    // FActive is checked again after each wake-up: once deactivated, the producer stops waiting
    // and appends its packet even beyond the limit.
    while (list.size() >= limit && FActive) {
        FWaitRelease = true;
        FCond.wait(lock);
        FWaitRelease = false;
    }
    // If the clone fails, nothing is queued, but OnFrame still sees the caller's packet. DoFrame
    // runs with FMutex held, so OnFrame must not call back into this muxer's locking methods on
    // the same thread.
    if (AVPacket* copy = av_packet_clone(packet))
        list.push_back(copy);
    DoFrame(video, packet);
}

void TLiveMuxer::DoFrame(bool video, const AVPacket* packet)
{
    if (OnFrame)
        OnFrame(this, video, packet);
}

bool TLiveMuxer::GetFrame(bool video, AVPacket*& packet, int32_t& duration, int64_t& pts, int& frameSize,
                          uint8_t*& frameBuffer)
{
    std::lock_guard<std::mutex> lock(FMutex);
    auto& list = video ? FH264PktList : FWavPktList;
    if (list.empty())
        return false;
    // The list keeps ownership; the caller hands the packet back through ReleasePkt.
    packet = list.front();
    duration = int32_t(packet->duration);
    pts = packet->pts;
    if (video) {
        // std::min keeps the size from going negative: a 10-byte packet gives frameSize 6, and a
        // 3-byte packet gives 0.
        const int skip = std::min(4, packet->size);
        frameSize = packet->size - skip;
        frameBuffer = packet->data ? packet->data + skip : nullptr;
    } else {
        frameSize = packet->size;
        frameBuffer = packet->data;
    }
    return true;
}

void TLiveMuxer::ReleasePkt(bool Video, AVPacket* packet)
{
    std::lock_guard<std::mutex> lock(FMutex);
    auto& list = Video ? FH264PktList : FWavPktList;
    // A packet not found in the list is left alone, so releasing it twice frees it only once.
    auto it = std::find(list.begin(), list.end(), packet);
    if (it != list.end()) {
        list.erase(it);
        av_packet_free(&packet);
    }
    if (FWaitRelease)
        FCond.notify_all();
}

void TLiveMuxer::Clear()
{
    std::lock_guard<std::mutex> lock(FMutex);
    for (auto* list : {&FH264PktList, &FWavPktList}) {
        for (AVPacket* p : *list)
            av_packet_free(&p);
        list->clear();
    }
    if (FWaitRelease)
        FCond.notify_all();
}

void TLiveMuxer::SetActive(bool v)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FActive = v;
    if (!v && FWaitRelease)
        FCond.notify_all();
}

size_t TLiveMuxer::Count(bool video)
{
    std::lock_guard<std::mutex> lock(FMutex);
    return (video ? FH264PktList : FWavPktList).size();
}
