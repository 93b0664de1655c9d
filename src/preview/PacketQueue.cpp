// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/PacketQueue.h"

extern "C" {
#include <libavutil/mem.h>
}

// Neither marker packet is owned by the queue; the flush marker is only copied into nodes.
TAVPacketQueue::TAVPacketQueue(AVPacket* flushPkt, AVPacket* eofPkt) : FFlushPkt(flushPkt), FEofPkt(eofPkt) {}

TAVPacketQueue::~TAVPacketQueue()
{
    Flush();
}

void TAVPacketQueue::Start()
{
    std::lock_guard<std::mutex> lock(FMutex);
    // Start clears an earlier abort and queues the flush marker, so readers see a new serial
    // before any new packets.
    FAbortRequest = false;
    if (FFlushPkt)
        Put_Private(FFlushPkt);
}

void TAVPacketQueue::Abort()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FAbortRequest = true;
    FCond.notify_all();
}

int TAVPacketQueue::Put_Private(AVPacket* pkt)
{
    // After Abort nothing more is queued.
    if (FAbortRequest)
        return -1;
    auto* node = static_cast<TMyAVPacketList*>(av_malloc(sizeof(TMyAVPacketList)));
    if (!node)
        return -1;
    // The flush marker is queued as a copy and stays the owner's; any other packet hands its data over.
    if (pkt == FFlushPkt)
        node->pkt = *pkt;
    else
        av_packet_move_ref(&node->pkt, pkt);
    node->next = nullptr;
    // Each flush marker raises the serial, and it and all later packets carry the new one: with
    // serial 2, a flush puts the marker and the following packets at 3.
    if (pkt == FFlushPkt)
        ++FSerial;
    node->serial = FSerial;
    if (FLastPkt)
        FLastPkt->next = node;
    else
        FFirstPkt = node;
    FLastPkt = node;
    ++FNbPackets;
    // The size counts each node's bookkeeping as well as the packet data, so even empty packets
    // add to it.
    FSize += node->pkt.size + NodeSize;
    FCond.notify_one();
    return 0;
}

int TAVPacketQueue::Put(AVPacket* pkt)
{
    int ret;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        ret = Put_Private(pkt);
    }
    // A rejected packet is unreferenced here, so the caller never keeps its data, except for the
    // flush marker, which stays the owner's.
    if (ret < 0 && pkt != FFlushPkt)
        av_packet_unref(pkt);
    return ret;
}

int TAVPacketQueue::put_nullpacket(int stream_index)
{
    // An empty packet with only a stream index; Put moves its reference into the node, so freeing
    // the shell afterwards is enough.
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return -1;
    pkt->data = nullptr;
    pkt->size = 0;
    pkt->stream_index = stream_index;
    int ret = Put(pkt);
    av_packet_free(&pkt);
    return ret;
}

int TAVPacketQueue::Get(AVPacket* pkt, int block, int* serial)
{
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        if (FAbortRequest)
            return -1;
        if (TMyAVPacketList* node = FFirstPkt) {
            FFirstPkt = node->next;
            if (!FFirstPkt)
                FLastPkt = nullptr;
            --FNbPackets;
            FSize -= node->pkt.size + NodeSize;
            *pkt = node->pkt;
            if (serial)
                *serial = node->serial;
            av_free(node);
            return 1;
        }
        // A non-blocking Get on an empty queue returns -1, the same as after an abort.
        if (!block)
            return -1;
        FCond.wait(lock);
    }
}

void TAVPacketQueue::Flush()
{
    std::lock_guard<std::mutex> lock(FMutex);
    TMyAVPacketList* node = FFirstPkt;
    while (node) {
        TMyAVPacketList* next = node->next;
        // Copies of the flush marker share the owner's data and are only dropped.
        bool marker = FFlushPkt && node->pkt.data == FFlushPkt->data && node->pkt.buf == FFlushPkt->buf;
        if (!marker)
            av_packet_unref(&node->pkt);
        av_freep(&node);
        node = next;
    }
    // Flush leaves the serial and the abort state unchanged.
    FFirstPkt = FLastPkt = nullptr;
    FNbPackets = 0;
    FSize = 0;
}

bool TAVPacketQueue::AbortRequest() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FAbortRequest;
}

int TAVPacketQueue::NbPackets() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FNbPackets;
}

int TAVPacketQueue::Size() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FSize;
}

int TAVPacketQueue::Serial() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FSerial;
}
