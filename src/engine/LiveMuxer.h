// SPDX-License-Identifier: GPL-3.0-or-later
// Hands the packets of a "live" output to the application through two bounded lists
// (video and audio). A producer whose list is full waits until the consumer releases a packet.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

struct AVPacket;

class TLiveMuxer {
public:
    using TOnPublishFrameEvent = std::function<void(TLiveMuxer* Sender, bool video, const AVPacket* AFrame)>;

    TLiveMuxer() = default;
    ~TLiveMuxer();
    TLiveMuxer(const TLiveMuxer&) = delete;
    TLiveMuxer& operator=(const TLiveMuxer&) = delete;

    // The process-wide instance the "live" output writes to.
    static TLiveMuxer& Instance();

    // Appends a copy of the packet (durations and times already in microseconds); blocks while the
    // list is full. Does nothing when not Active.
    void AddPacket(bool video, const AVPacket* packet);
    // The oldest packet of the chosen list (it stays in the list), or false when the list is empty.
    // For video the frame buffer starts 4 bytes into the packet data.
    bool GetFrame(bool video, AVPacket*& packet, int32_t& duration, int64_t& pts, int& frameSize,
                  uint8_t*& frameBuffer);
    // Removes the packet from its list and frees it; wakes a waiting producer.
    void ReleasePkt(bool Video, AVPacket* packet);
    // Frees every packet of both lists; wakes a waiting producer.
    void Clear();

    TOnPublishFrameEvent OnFrame;
    int MaxAudioPacket() const { return FMaxAudioPacket; }
    void SetMaxAudioPacket(int v) { FMaxAudioPacket = v; }
    int MaxVideoPacket() const { return FMaxVideoPacket; }
    void SetMaxVideoPacket(int v) { FMaxVideoPacket = v; }
    bool Active() const { return FActive; }
    // Deactivating also releases a producer waiting for room.
    void SetActive(bool v);
    size_t Count(bool video);

protected:
    virtual void DoFrame(bool video, const AVPacket* packet);

private:
    bool FWaitRelease = false;
    std::deque<AVPacket*> FH264PktList;
    std::deque<AVPacket*> FWavPktList;
    std::mutex FMutex;
    std::condition_variable FCond;
    int FMaxAudioPacket = 3000;
    int FMaxVideoPacket = 300;
    bool FActive = true;
};
