// SPDX-License-Identifier: GPL-3.0-or-later
// Blocking FIFO of demuxed packets between a reader thread and its decoders.
// Every put of the owner's flush marker (and every Start) begins a new serial; each queued packet
// carries the serial of its time of queueing, so consumers can recognise packets from before a seek.
#pragma once

#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
}

struct TMyAVPacketList {
    AVPacket pkt;
    TMyAVPacketList* next;
    int serial;
};

class TAVPacketQueue {
public:
    // Bytes counted per queued node in Size, beside the packet's payload.
    static constexpr int NodeSize = 80;

    // Both markers are the owner's and are not freed here. The queue starts aborted, empty, serial 0.
    TAVPacketQueue(AVPacket* flushPkt, AVPacket* eofPkt);
    ~TAVPacketQueue();
    TAVPacketQueue(const TAVPacketQueue&) = delete;
    TAVPacketQueue& operator=(const TAVPacketQueue&) = delete;

    // Accepts puts again and, when there is a flush marker, queues it (a new serial).
    void Start();
    // Refuses puts and wakes every blocked Get.
    void Abort();
    // Queues the packet, taking over its data; 0, or -1 (the data released) when aborted or out of memory.
    int Put(AVPacket* pkt);
    // Queues an empty packet of the stream: the signal for its decoder to drain.
    int put_nullpacket(int stream_index);
    // Takes the oldest packet (its data passes to the caller): 1, or -1 when aborted or, with block 0,
    // when nothing is queued. With block non-zero waits for a packet or Abort.
    int Get(AVPacket* pkt, int block, int* serial = nullptr);
    // Drops every queued packet; the serial stays.
    void Flush();

    bool AbortRequest() const;
    int NbPackets() const;
    int Size() const;
    int Serial() const;
    AVPacket* FlushPkt() const { return FFlushPkt; }
    AVPacket* EofPkt() const { return FEofPkt; }

private:
    int Put_Private(AVPacket* pkt);

    AVPacket* FFlushPkt;
    AVPacket* FEofPkt;
    TMyAVPacketList* FFirstPkt = nullptr;
    TMyAVPacketList* FLastPkt = nullptr;
    int FSerial = 0;
    int FNbPackets = 0;
    int FSize = 0;
    bool FAbortRequest = true;
    mutable std::mutex FMutex;
    std::condition_variable FCond;
};
