// SPDX-License-Identifier: GPL-3.0-or-later
// The preview source: construction, opening, stream lists, the reader thread, stream switches,
// persistence and teardown.
#include "preview/PushSource.h"

#include "ffmpeg/AVLib.h"
#include "ffmpeg/CodecOptions.h"
#include "ffmpeg/StreamProtocol.h"
#include "base/StringFormat.h"
#include "preview/PushSourcePins.h"
#include "preview/playback/FilterGraph.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <strings.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

using namespace playback;

namespace {

// The flush and end markers' data point at these constant texts; PutEofPacket copies the same
// address into each end marker it queues.
const char FlushText[] = "FLUSH";
const char EofText[] = "EOF";
// Read-ahead bound over the three packet queues.
constexpr int MaxQueueSize = 0x1680000;
// A queue holding more than this many packets counts as full enough in EnoughPackets.
constexpr int MinFrames = 100;

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry back
// walks them in order; each entry becomes one "key=value" line.
void AppendMetas(std::vector<std::string>& lines, AVDictionary* dict)
{
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        lines.push_back(std::string(e->key) + "=" + e->value);
}

// True when a kind needs no more reading: no stream or queue, an aborted queue, a stream that is a
// single attached picture, or more than MinFrames packets queued. ReaderLoop pauses only when all
// three kinds answer true, or when the byte bound is hit.
bool EnoughPackets(AVStream* st, TAVPacketQueue* q)
{
    return !st || !q || q->AbortRequest() || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
           q->NbPackets() > MinFrames;
}

}  // namespace

TAVStreamProperties::TAVStreamProperties(AVStream* stream) : FStream(stream)
{
    // When no decoder exists for the codec id, FCodecName stays unset.
    AppendMetas(FMetas, stream->metadata);
    if (const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id))
        FCodecName = codec->name;
}

TFFPushSource::TFFPushSource() : TBCSourceSeeking(ObjectName)
{
    LoadAVLibraries();
    // The markers carry the constant texts as data and no buffer; the destructor clears that data
    // again before freeing them.
    FFlushPkt = av_packet_alloc();
    FFlushPkt->data = reinterpret_cast<uint8_t*>(const_cast<char*>(FlushText));
    FEofPkt = av_packet_alloc();
    FEofPkt->data = reinterpret_cast<uint8_t*>(const_cast<char*>(EofText));
    FVideoPinNV = std::make_unique<TBCPushPinBitmap>(this, smNv12);
    FVideoPinYV = std::make_unique<TBCPushPinBitmap>(this, smYv12);
    FVideoPinRGB = std::make_unique<TBCPushPinBitmap>(this, smRgb32);
    // The NV12 pin is the active video pin until SetShowMode picks another.
    FVideoPin = FVideoPinNV.get();
    FAudioPin = std::make_unique<TBCPushPinWav>(this);
    FAudioPkt = av_packet_alloc();
    FAudioFrame = av_frame_alloc();
    audio_tgt.fmt = AV_SAMPLE_FMT_S16;
    // The timer thread sleeps until StartReSeekTimer arms it or the destructor sets FTimerQuit.
    FTimerThread = std::thread([this] {
        std::unique_lock lock(FTimerMutex);
        for (;;) {
            FTimerCond.wait(lock, [&] { return FTimerQuit.load() || FTimerPending; });
            if (FTimerQuit)
                return;
            // One tick 50 ms after the switch: return to the position saved at the switch.
            if (FTimerCond.wait_for(lock, std::chrono::milliseconds(50), [&] { return FTimerQuit.load(); }))
                return;
            // Cleared before unlocking, so a switch that arms the timer again during the seek gets
            // a tick of its own.
            FTimerPending = false;
            const double position = FSavedPosition;
            lock.unlock();
            // The graph may be busy with a control call (even one that is tearing this source down):
            // try again until it is free or the source goes.
            TFilterGraph* graph = Graph();
            // Seconds become the graph's 100-ns units through whole milliseconds: 2.5 s gives
            // llround(2500) * 10000 = 25,000,000.
            const int64_t target = int64_t(std::llround(position * 1000.0)) * 10000;
            bool busy = true;
            // A busy graph is retried every 5 ms; checking FTimerQuit keeps the destructor's join
            // from waiting on a graph that stays busy.
            while (graph && busy && !FTimerQuit) {
                graph->TrySetPosition(target, busy);
                if (busy)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            lock.lock();
        }
    });
}

TFFPushSource::~TFFPushSource()
{
    {
        // The timer thread is stopped first because it calls into the graph, and it may still be
        // holding its saved position.
        std::lock_guard lock(FTimerMutex);
        FTimerQuit = true;
        FTimerCond.notify_all();
    }
    FTimerThread.join();
    // The graph has stopped the pins; make sure of it when the source dies inside an active graph.
    Stop();
    {
        // Both flags are set under FSeekingLock, so HandleStreamChanges or Load either finishes
        // first or sees them.
        std::lock_guard lock(FSeekingLock);
        FTerminate = true;
        FAbortRequest = true;
    }
    {
        // A caller waiting on FSeekCond is released rather than left waiting for a reader that is
        // stopping.
        std::lock_guard lock(FSeekMutex);
        FSeekReq = false;
        FSeekCond.notify_all();
    }
    // Wakes the reader from any of its 10 ms waits, so the join below does not sit out a full
    // wait.
    continue_read_thread.notify_all();
    if (FReadThread.joinable())
        FReadThread.join();
    // Aborting the queues wakes any decoder blocked in Get before the Close calls run; the reader
    // has already been joined, so nothing puts into them any more.
    for (auto* q : {FVideoQ.get(), FAudioQ.get(), FSubtitleQ.get()})
        if (q)
            q->Abort();
    CloseVideoStream();
    CloseAudioStream();
    CloseSubtitleStream();
    FVideoQ.reset();
    FAudioQ.reset();
    FSubtitleQ.reset();
    avfilter_graph_free(&video_graph);
    avfilter_graph_free(&agraph);
    for (int i = 0; i < SubPictureQueueSize; ++i)
        FreeSubPicture(i);
    if (FIc)
        AVCloseInput(&FIc);
    av_packet_free(&FAudioPkt);
    av_frame_free(&FAudioFrame);
    swr_free(&FSwrCtx);
    av_channel_layout_uninit(&audio_src.ch_layout);
    av_channel_layout_uninit(&audio_tgt.ch_layout);
    av_channel_layout_uninit(&audio_filter_src.ch_layout);
    av_dict_free(&format_opts);
    av_dict_free(&codec_opts);
    // The markers' data points at constant texts rather than allocations, so it is cleared before
    // the packets are freed.
    FFlushPkt->data = nullptr;
    FEofPkt->data = nullptr;
    av_packet_free(&FFlushPkt);
    av_packet_free(&FEofPkt);
}

TSourceStream* TFFPushSource::GetPin(int index)
{
    // The pin order is fixed: 0 NV12, 1 YV12, 2 RGB32, 3 audio; any other index gives nullptr.
    switch (index) {
    case 0:
        return FVideoPinNV.get();
    case 1:
        return FVideoPinYV.get();
    case 2:
        return FVideoPinRGB.get();
    case 3:
        return FAudioPin.get();
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- opening

HRESULT TFFPushSource::Load(const char* fileName, const TMediaType* mt)
{
    if (!fileName)
        return E_POINTER;
    // The lock is held across the whole open, including the start of the reader thread inside
    // OpenStream.
    std::lock_guard lock(FSeekingLock);
    TMediaType type;
    if (mt)
        type = *mt;
    else
        type.majortype = TMajorType::Stream;
    // A second Load on an opened source fails and leaves the first input in place.
    if (FIc)
        return E_UNEXPECTED;  // one input per source
    // OpenStream throws EPushSourceError when an option is not taken by any component; that passes
    // straight out of Load.
    if (!OpenStream(fileName))
        return E_FAIL;
    FFileEof = false;
    FFileName = fileName;
    Fmt = type;
    // Whatever type was passed in, the stored type is marked as compressed with a sample size of
    // 1.
    Fmt.bTemporalCompression = true;
    Fmt.lSampleSize = 1;
    return S_OK;
}

HRESULT TFFPushSource::GetCurFile(std::string* fileName, TMediaType* mt)
{
    if (!fileName)
        return E_POINTER;
    // Copies under the same lock Load holds, so a caller never sees a name from a half-finished
    // open; mt is optional.
    std::lock_guard lock(FSeekingLock);
    *fileName = FFileName;
    if (mt)
        *mt = Fmt;
    return S_OK;
}

void TFFPushSource::RouteOptions()
{
    std::vector<std::string> lines;
    // Only "key=value" lines are passed to ParseOptionLines, which fills both the codec and the
    // format dictionaries; lines without '=' are skipped.
    for (const std::string& line : FOptions)
        if (line.find('=') != std::string::npos)
            lines.push_back(line);
    ParseOptionLines(lines, &codec_opts, &format_opts);
}

int TFFPushSource::InterruptCallback(void* opaque)
{
    auto* self = static_cast<TFFPushSource*>(opaque);
    // A non-zero return makes the blocking demuxer call give up; an abort ends it at once.
    if (self->FAbortRequest)
        return 1;
    // FReadTime is zero while no timed call runs. With FTimeout 5, a read started more than
    // 5,000,000 µs ago is cut off.
    const int64_t started = self->FReadTime;
    return started != 0 && av_gettime_relative() - started > int64_t(self->FTimeout) * 1000000;
}

bool TFFPushSource::OpenStream(const std::string& name)
{
    FInputFormat = nullptr;
    // A blank format name leaves FInputFormat null, so the input's format is probed.
    if (!movelta::Trim(FInputFormatName).empty())
        FInputFormat = av_find_input_format(movelta::Trim(FInputFormatName).c_str());
    RouteOptions();

    FIc = avformat_alloc_context();
    if (!FIc)
        return false;
    // The callback is set before opening, so the open itself can time out or be aborted.
    FIc->interrupt_callback.callback = &TFFPushSource::InterruptCallback;
    FIc->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    // Opening removes the options it consumes from the dictionary it is given, so it works on a
    // copy and format_opts stays whole.
    av_dict_copy(&opts, format_opts, 0);
    // Opening may block on a device or network input: the time-out applies as for reads.
    FReadTime = av_gettime_relative();
    int err = AVOpenInput(&FIc, name.c_str(), FInputFormat, &opts);
    FReadTime = 0;
    if (err < 0) {
        av_dict_free(&opts);
        FIc = nullptr;
        return false;
    }
    // Any entry still left is an option nothing recognised; the input is closed before the throw.
    if (const AVDictionaryEntry* t = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        std::string key = t->key;
        av_dict_free(&opts);
        AVCloseInput(&FIc);
        throw EPushSourceError(movelta::Fmt("Option %s not found!", key.c_str()));
    }
    av_dict_free(&opts);

    av_format_inject_global_side_data(FIc);
    {
        TAVStreamOptions streamOpts = StreamInfoOptions(FIc, codec_opts);
        // Inputs without a header are probed over ten times the usual size and duration.
        if (FIc->ctx_flags & AVFMTCTX_NOHEADER) {
            FIc->probesize *= 10;
            FIc->max_analyze_duration *= 10;
            // (The I/O context's short-seek threshold is no longer public; its default stays.)
        }
        FReadTime = av_gettime_relative();
        err = avformat_find_stream_info(FIc, streamOpts.data());
        FReadTime = 0;
    }
    if (err < 0) {
        AVCloseInput(&FIc);
        return false;
    }
    // Probing may have read to the end of a short input; clearing the flag keeps ReaderLoop's
    // avio_feof check from treating that as end of input.
    if (FIc->pb)
        FIc->pb->eof_reached = 0;

    const char* demuxer = FIc->iformat ? FIc->iformat->name : "";
    // For example, a demuxer named "rtsp", or a URL beginning "udp:", marks the input as
    // real-time, which ReaderLoop uses to lift the byte bound.
    FIsRealTime = !strcasecmp(demuxer, "rtp") || !strcasecmp(demuxer, "rtsp") || !strcasecmp(demuxer, "sdp") ||
                  (FIc->pb && FIc->url && (!strncmp(FIc->url, "rtp:", 4) || !strncmp(FIc->url, "udp:", 4)));

    // The queues exist before any Open*Stream call, which can use them.
    FVideoQ = std::make_unique<TAVPacketQueue>(FFlushPkt, FEofPkt);
    FAudioQ = std::make_unique<TAVPacketQueue>(FFlushPkt, FEofPkt);
    FSubtitleQ = std::make_unique<TAVPacketQueue>(FFlushPkt, FEofPkt);

    int bestVideo = -1, bestAudio = -1, bestSub = -1;
    if (!FDisableVideo)
        bestVideo = av_find_best_stream(FIc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (!FDisableAudio)
        bestAudio = av_find_best_stream(FIc, AVMEDIA_TYPE_AUDIO, -1, bestVideo, nullptr, 0);
    if (!FDisableSubtitle && !FDisableVideo)
        bestSub =
            av_find_best_stream(FIc, AVMEDIA_TYPE_SUBTITLE, -1, bestAudio >= 0 ? bestAudio : bestVideo, nullptr, 0);

    // Kept so that presets can be checked against the list sizes once the lists are built.
    const int presetVideo = FVideoStreamIndex, presetAudio = FAudioStreamIndex;
    FSubtitleStreamIndex = -1;
    for (unsigned i = 0; i < FIc->nb_streams; ++i) {
        AVStream* st = FIc->streams[i];
        // Every stream starts discarded.
        st->discard = AVDISCARD_ALL;
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (FDisableVideo)
                break;
            // FVideoStreamIndex and its siblings are positions in these lists, not container
            // stream numbers. For video 0, audio 1 and audio 2 with audio 2 best, FAudioIdxList
            // becomes {1, 2} and FAudioStreamIndex becomes 1. A non-negative preset is kept as it
            // is.
            FVideoIdxList.push_back(int(i));
            FVideoPropList.push_back(std::make_unique<TAVStreamProperties>(st));
            if (int(i) == bestVideo && FVideoStreamIndex < 0)
                FVideoStreamIndex = int(FVideoIdxList.size()) - 1;
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (FDisableAudio)
                break;
            FAudioIdxList.push_back(int(i));
            FAudioPropList.push_back(std::make_unique<TAVStreamProperties>(st));
            if (int(i) == bestAudio && FAudioStreamIndex < 0)
                FAudioStreamIndex = int(FAudioIdxList.size()) - 1;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            FSubtitleIdxList.push_back(int(i));
            FSubtitlePropList.push_back(std::make_unique<TAVStreamProperties>(st));
            // Subtitles take no preset: the index was reset to -1 above, and only the best
            // subtitle stream is chosen.
            if (int(i) == bestSub)
                FSubtitleStreamIndex = int(FSubtitleIdxList.size()) - 1;
            break;
        default:
            break;
        }
    }
    // A position asked for before opening that does not exist falls back to none.
    if (presetVideo >= int(FVideoIdxList.size()))
        FVideoStreamIndex = FVideoIdxList.empty() ? -1 : 0;
    if (presetAudio >= int(FAudioIdxList.size()))
        FAudioStreamIndex = FAudioIdxList.empty() ? -1 : 0;

    // Without a video or an audio stream, every list, queue and the input are undone, and the open
    // fails.
    if (FVideoStreamIndex < 0 && FAudioStreamIndex < 0) {
        FVideoIdxList.clear();
        FVideoPropList.clear();
        FAudioIdxList.clear();
        FAudioPropList.clear();
        FSubtitleIdxList.clear();
        FSubtitlePropList.clear();
        FSubtitleStreamIndex = -1;
        FVideoQ.reset();
        FAudioQ.reset();
        FSubtitleQ.reset();
        AVCloseInput(&FIc);
        return false;
    }
    // A stream that fails to open is removed from its lists. Subtitles are only kept when a video
    // stream remains.
    if (FVideoStreamIndex >= 0 && !OpenVideoStream())
        DropVideoStream();
    if (FVideoStreamIndex < 0) {
        FSubtitleStreamIndex = -1;
    }
    if (FAudioStreamIndex >= 0 && !OpenAudioStream())
        DropAudioStream();
    if (FSubtitleStreamIndex >= 0 && !OpenSubtitleStream())
        DropSubtitleStream();
    audio_clock_serial = audio_last_serial = -1;

    // The container duration is in microseconds; times 10 it is in 100-ns units, so 90 s becomes
    // 900,000,000. With FStartTime 10,000,000 and FEndTime 40,000,000 the range caps it at
    // 300,000,000.
    const int64_t containerDuration = FIc->duration == AV_NOPTS_VALUE ? 0 : FIc->duration;
    FRealDuration = containerDuration * 10;
    if (FStartTime != 0 || FEndTime != 0)
        FRealDuration = std::min<int64_t>(FRealDuration, (FEndTime - FStartTime) * 10);
    // An input that has no file and no duration is treated as endless.
    if (FRealDuration <= 0 && FInputFormat && (FInputFormat->flags & AVFMT_NOFILE))
        FRealDuration = INT64_MAX;
    FRealDuration = std::max<int64_t>(FRealDuration, 0);
    FDuration = FRealDuration;
    FStop = FStart + FRealDuration;
    FPlaybackFinished = false;
    // A play range that does not begin at the start: the reader seeks there first.
    if (FStartTime > 0 && FRealDuration > 0) {
        // With a play range that starts later, the reader's first pass handles a seek, before any
        // packet is read.
        FOldStart = -1;
        FStart = 0;
        FSeekReq = true;
    }
    FMetaDatas = MetaDatas();
    // The reader thread starts last, once the streams, queues and durations are all set.
    FReadThread = std::thread(&TFFPushSource::ReaderLoop, this);
    return true;
}

namespace {
// Removes the entry at a list position from a kind's two lists; the position becomes -1.
void DropListEntry(std::vector<int>& indices, std::vector<std::unique_ptr<TAVStreamProperties>>& props,
                   std::atomic<int>& position)
{
    // Removing an entry shifts later positions down: for {1, 2, 4} at position 1 the list becomes
    // {1, 4}, and the position becomes -1.
    const int pos = position;
    if (pos >= 0 && pos < int(indices.size())) {
        indices.erase(indices.begin() + pos);
        props.erase(props.begin() + pos);
    }
    position = -1;
}
}  // namespace

void TFFPushSource::DropVideoStream()
{
    DropListEntry(FVideoIdxList, FVideoPropList, FVideoStreamIndex);
}

void TFFPushSource::DropAudioStream()
{
    DropListEntry(FAudioIdxList, FAudioPropList, FAudioStreamIndex);
}

void TFFPushSource::DropSubtitleStream()
{
    DropListEntry(FSubtitleIdxList, FSubtitlePropList, FSubtitleStreamIndex);
}

// ---------------------------------------------------------------- reader thread

int64_t TFFPushSource::StreamStartTimeValue(bool preferAudio) const
{
    // A missing start time counts as 0. The order is audio when preferred, then video, then audio,
    // then the container's start time.
    auto startOf = [](const AVStream* st) { return st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time; };
    if (preferAudio && FAudioStream)
        return startOf(FAudioStream);
    if (FVideoStream)
        return startOf(FVideoStream);
    if (FAudioStream)
        return startOf(FAudioStream);
    return FIc && FIc->start_time != AV_NOPTS_VALUE ? FIc->start_time : 0;
}

int TFFPushSource::GetStreamStartTime(bool preferAudio) const
{
    return int(StreamStartTimeValue(preferAudio));
}

void TFFPushSource::PutEofPacket()
{
    // With both kinds present, the marker goes to audio unless the last packet queued was video,
    // and FLastPktType is reset to 0 afterwards.
    const bool audio = FAudioStream != nullptr, video = FVideoStream != nullptr;
    TAVPacketQueue* q = nullptr;
    if (audio && video) {
        q = FLastPktType != 2 ? FAudioQ.get() : FVideoQ.get();
        FLastPktType = 0;
    } else if (audio) {
        q = FAudioQ.get();
    } else if (video) {
        q = FVideoQ.get();
    }
    if (!q)
        return;
    // A fresh packet carries the marker's address; Put takes over its contents, so only the
    // emptied shell is freed here.
    AVPacket* marker = av_packet_alloc();
    marker->data = FEofPkt->data;
    q->Put(marker);
    av_packet_free(&marker);
}

void TFFPushSource::ReaderLoop()
{
    AVPacket* pkt = av_packet_alloc();
    bool eof = false;
    // A negative infinite_buffer becomes 1 for real-time inputs, which turns off the byte bound
    // below.
    if (infinite_buffer < 0 && FIsRealTime)
        infinite_buffer = 1;
    // Each pass handles, in order, a seek, attachment requests, back-pressure, stream switches,
    // the wait at end of input, and then one read.
    while (!FAbortRequest) {
        if (FSeekReq) {
            HandleSeekRequest();
            eof = false;
        }
        if (queue_attachments_req) {
            // The attached picture is queued once per request, followed by an empty packet, so the
            // decoder gives out that single picture.
            if (FVideoStream && (FVideoStream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                AVPacket* copy = av_packet_alloc();
                if (av_packet_ref(copy, &FVideoStream->attached_pic) < 0) {
                    av_packet_free(&copy);
                    av_packet_free(&pkt);
                    // The reader cannot go on without it; end as after an input error.
                    FReaderDone = true;
                    break;
                }
                FVideoQ->Put(copy);
                av_packet_free(&copy);
                FVideoQ->put_nullpacket(FVideoStream->index);
            }
            queue_attachments_req = false;
        }
        // While FSeekingChangeReq is set the bound is skipped, so reading continues however full
        // the queues are.
        if (!FSeekingChangeReq) {
            const int total = (FAudioQ ? FAudioQ->Size() : 0) + (FVideoQ ? FVideoQ->Size() : 0) +
                              (FSubtitleQ ? FSubtitleQ->Size() : 0);
            if ((infinite_buffer < 1 && total > MaxQueueSize) ||
                (EnoughPackets(FAudioStream, FAudioQ.get()) && EnoughPackets(FVideoStream, FVideoQ.get()) &&
                 EnoughPackets(FSubtitleStream, FSubtitleQ.get()))) {
                std::unique_lock lock(FContinueReadMutex);
                continue_read_thread.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
        }
        // Switches are handled on this thread, between reads, so no packet is put into a queue
        // while it is being replaced.
        if (FVideoStreamChanged || FAudioStreamChanged || FSubtitleStreamChanged)
            HandleStreamChanges();
        if (eof) {
            // At the end: the decoders have had their empty packets; wait for a seek or the end.
            std::unique_lock lock(FContinueReadMutex);
            continue_read_thread.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        eof = false;
        // Timestamps the read for InterruptCallback and clears it afterwards.
        FReadTime = av_gettime_relative();
        int ret = av_read_frame(FIc, pkt);
        FReadTime = 0;
        if (ret < 0) {
            // End of input queues one end marker, then an empty packet for each open stream, and
            // the reader then idles until a seek clears eof.
            if (ret == AVERROR_EOF || (FIc->pb && avio_feof(FIc->pb))) {
                if (!eof) {
                    ReportSeekPosition(0);
                    PutEofPacket();
                    // Empty packets let the decoders give out the pictures and sound they still hold.
                    if (FVideoStream)
                        FVideoQ->put_nullpacket(FVideoStream->index);
                    if (FAudioStream)
                        FAudioQ->put_nullpacket(FAudioStream->index);
                    if (FSubtitleStream)
                        FSubtitleQ->put_nullpacket(FSubtitleStream->index);
                }
                eof = true;
            }
            // An I/O error on the input ends reading for good.
            if (FIc->pb && FIc->pb->error) {
                FReaderDone = true;
                ReportSeekPosition(0);
                break;
            }
            // A different error while aborting leaves the loop; otherwise the read is retried
            // after up to 10 ms.
            if (ret != AVERROR_EOF && !(FIc->pb && avio_feof(FIc->pb)) && ret != AVERROR(EAGAIN) && FAbortRequest)
                break;
            std::unique_lock lock(FContinueReadMutex);
            continue_read_thread.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        // The callback sees every packet read, including those dropped below.
        if (FOnReadFrame)
            FOnReadFrame(this, pkt);
        AVStream* st = FIc->streams[pkt->stream_index];
        const int64_t streamStart = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        const int64_t ts = pkt->pts == AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        // Seconds from the stream's start, less the range start in microseconds. With ts 90000,
        // start 0, a time base of 1/90000 and FStartTime 500,000, t = 1.0 - 0.5 = 0.5.
        const double t = double((ts == AV_NOPTS_VALUE ? 0 : ts) - streamStart) * av_q2d(st->time_base) -
                         double(FStartTime) / 1000000.0;
        const bool inRange = FEndTime == 0 || Duration() >= t;
        // Only the step from in range to out of range queues an end marker, so a run of late
        // packets gives just one.
        if (last_pkt_in_range && !inRange)
            PutEofPacket();
        last_pkt_in_range = inRange;
        const bool isAudio = FAudioStream && pkt->stream_index == FAudioStream->index;
        const bool isVideo = FVideoStream && pkt->stream_index == FVideoStream->index;
        if (isAudio && inRange && !FDisableAudio) {
            FLastPktType = 1;
            // The pts is read before Put, which takes over the packet's contents.
            const int64_t pts = pkt->pts;
            FAudioQ->Put(pkt);
            if (pts != AV_NOPTS_VALUE)
                ReportSeekPosition(double(pts - streamStart) * av_q2d(st->time_base));
        } else if (isVideo && inRange && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && !FDisableVideo) {
            FLastPktType = 2;
            const int64_t pts = pkt->pts;
            FVideoQ->Put(pkt);
            if (pts != AV_NOPTS_VALUE)
                ReportSeekPosition(double(pts - streamStart) * av_q2d(st->time_base));
        } else if (FSubtitleStream && pkt->stream_index == FSubtitleStream->index && inRange && !FDisableSubtitle) {
            FSubtitleQ->Put(pkt);
        } else {
            // Packets of unused or disabled streams, or out of range, are released here.
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    // FReaderDone is set before seek waiters are released, so they can see that reading is over.
    FReaderDone = true;
    {
        // A seek waiting for the reader is released: there is nothing more to read.
        std::lock_guard lock(FSeekMutex);
        FSeekReq = false;
        FSeekingChangeReq = false;
        FSeekCond.notify_all();
    }
    // The thread stays alive until FAbortRequest, which the destructor sets before it joins.
    while (!FAbortRequest)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void TFFPushSource::HandleStreamChanges()
{
    std::lock_guard lock(FSeekingLock);
    using TStep = void (TFFPushSource::*)();
    // A kind whose stream was switched: its queue stopped, its decoder closed and a new queue made; then
    // reopen says what comes next.
    auto renew = [this](std::atomic<bool>& changed, std::unique_ptr<TAVPacketQueue>& queue, TStep close,
                        const auto& reopen) {
        // exchange clears the flag first, so a switch made while this runs is handled on the next
        // pass.
        if (!changed.exchange(false))
            return;
        // Aborting wakes a decoder blocked in Get on the old queue before its Close call runs.
        if (queue)
            queue->Abort();
        (this->*close)();
        // The new queue starts empty at serial 0 and stays aborted until something calls Start.
        queue = std::make_unique<TAVPacketQueue>(FFlushPkt, FEofPkt);
        reopen();
    };
    // A negative or out-of-range position counts as no stream chosen.
    auto chosen = [](int index, const std::vector<int>& list) { return index >= 0 && index < int(list.size()); };
    // The chosen stream opened: the pin offers its type again and playback seeks back to where it was;
    // otherwise the kind is dropped.
    auto switched = [this](bool opened, TStep offer, TStep drop) {
        if (opened) {
            (this->*offer)();
            // The timer later seeks back to FSavedPosition, which the setter stored.
            StartReSeekTimer();
        } else {
            (this->*drop)();
        }
    };
    renew(FVideoStreamChanged, FVideoQ, &TFFPushSource::CloseVideoStream, [&] {
        switched(chosen(FVideoStreamIndex, FVideoIdxList) && OpenVideoStream(), &TFFPushSource::SwitchVideoMediaType,
                 &TFFPushSource::DropVideoStream);
    });
    renew(FAudioStreamChanged, FAudioQ, &TFFPushSource::CloseAudioStream, [&] {
        switched(chosen(FAudioStreamIndex, FAudioIdxList) && OpenAudioStream(), &TFFPushSource::SwitchAudioMediaType,
                 &TFFPushSource::DropAudioStream);
    });
    renew(FSubtitleStreamChanged, FSubtitleQ, &TFFPushSource::CloseSubtitleStream, [&] {
        // A subtitle stream opens only while there is a video stream; a failed open leaves its
        // list entry in place.
        if (chosen(FSubtitleStreamIndex, FSubtitleIdxList) && FVideoStream)
            OpenSubtitleStream();
    });
    // The metadata is rebuilt, since it lists the open streams.
    FMetaDatas = MetaDatas();
}

void TFFPushSource::StartReSeekTimer()
{
    std::lock_guard lock(FTimerMutex);
    FTimerPending = true;
    FTimerCond.notify_all();
}

void TFFPushSource::SignalPlaybackFinished()
{
    // The callback runs at most once per open, because OpenStream resets FPlaybackFinished;
    // FFileEof is set on every call.
    if (FOnPlaybackFinished && !FPlaybackFinished.exchange(true))
        FOnPlaybackFinished(this);
    FFileEof = true;
}

// ---------------------------------------------------------------- configuration

bool TFFPushSource::HasVideo() const
{
    return !FVideoIdxList.empty() && !FDisableVideo;
}

bool TFFPushSource::HasAudio() const
{
    return !FAudioIdxList.empty() && !FDisableAudio;
}

bool TFFPushSource::HasSubtitle() const
{
    // Unlike video and audio, this does not check FDisableSubtitle.
    return !FSubtitleIdxList.empty();
}

void TFFPushSource::SetVideoFilters(const std::string& value)
{
    std::lock_guard lock(FFiltersMutex);
    // Setting the same text again does not raise the changed flag.
    if (value == FVideoFilters)
        return;
    FVideoFilters = value;
    FVideoFiltersChanged = true;
}

void TFFPushSource::SetAudioFilters(const std::string& value)
{
    std::lock_guard lock(FFiltersMutex);
    if (value == FAudioFilters)
        return;
    FAudioFilters = value;
    FAudioFiltersChanged = true;
}

int TFFPushSource::Channels() const
{
    // FSeekingLock is not mutable, so the const getters cast it away to lock it.
    auto& self = const_cast<TFFPushSource&>(*this);
    std::lock_guard lock(self.FSeekingLock);
    return FAudioCodecCtx ? FAudioCodecCtx->ch_layout.nb_channels : 0;
}

int TFFPushSource::SampleRate() const
{
    auto& self = const_cast<TFFPushSource&>(*this);
    std::lock_guard lock(self.FSeekingLock);
    return FAudioCodecCtx ? FAudioCodecCtx->sample_rate : 0;
}

int TFFPushSource::AudioSampleRate() const
{
    return SampleRate();
}

int TFFPushSource::BitsPerSample() const
{
    auto& self = const_cast<TFFPushSource&>(*this);
    std::lock_guard lock(self.FSeekingLock);
    return FAudioCodecCtx ? av_get_bits_per_sample(FAudioCodecCtx->codec_id) : 0;
}

int TFFPushSource::VideoWidth() const
{
    if (!FVideoStream && !FVideoCodecCtx)
        return 0;
    // A set output width takes priority over the decoder's width.
    if (FOutWidth > 0)
        return FOutWidth;
    auto& self = const_cast<TFFPushSource&>(*this);
    std::lock_guard lock(self.FSeekingLock);
    return FVideoCodecCtx ? FVideoCodecCtx->width : 0;
}

int TFFPushSource::VideoHeight() const
{
    if (!FVideoStream && !FVideoCodecCtx)
        return 0;
    if (FOutHeight > 0)
        return FOutHeight;
    auto& self = const_cast<TFFPushSource&>(*this);
    std::lock_guard lock(self.FSeekingLock);
    return FVideoCodecCtx ? FVideoCodecCtx->height : 0;
}

void TFFPushSource::SetAudioStreamIndex(int value)
{
    // Before opening, only the position is stored and OpenStream uses it as a preset; after
    // opening, the playback position is saved for the re-seek timer and the reader is flagged.
    FAudioStreamIndex = value;
    if (FIc) {
        FSavedPosition = Position();
        FAudioStreamChanged = true;
    }
}

void TFFPushSource::SetVideoStreamIndex(int value)
{
    FVideoStreamIndex = value;
    if (FIc) {
        FSavedPosition = Position();
        FVideoStreamChanged = true;
    }
}

void TFFPushSource::SetSubtitleStreamIndex(int value)
{
    // Values past the end throw; a negative value is accepted and means no subtitle stream.
    if (value >= int(FSubtitleIdxList.size()))
        throw EPushSourceError("Subtitle stream index out of range");
    FSubtitleStreamIndex = value;
    FSubtitleStreamChanged = true;
}

std::vector<std::string> TFFPushSource::MetaDatas()
{
    std::vector<std::string> lines;
    if (!FIc)
        return lines;
    // Container entries come first, then those of each open stream, in the order video, audio,
    // subtitle.
    AppendMetas(lines, FIc->metadata);
    for (AVStream* st : {FVideoStream, FAudioStream, FSubtitleStream})
        if (st)
            AppendMetas(lines, st->metadata);
    return lines;
}

void TFFPushSource::SetShowMode(TAVShowMode value)
{
    FShowMode = value;
    // smNv12 and any other mode fall back to the NV12 pin.
    FVideoPin = value == smYv12 ? FVideoPinYV.get() : value == smRgb32 ? FVideoPinRGB.get() : FVideoPinNV.get();
}

AVRational TFFPushSource::FrameRate() const
{
    if (!FVideoStream)
        return AVRational{0, 1};
    // The filter's frame rate is used when FFrameRate is non-zero and the filter has reported a
    // rate.
    if (FFrameRate != 0 && FFilterFrameRate.num > 0)
        return FFilterFrameRate;
    return FVideoStream->r_frame_rate;
}

AVRational TFFPushSource::DisplayAspectRatio() const
{
    if (!FVideoStream)
        return AVRational{0, 1};
    const AVCodecParameters* par = FVideoStream->codecpar;
    AVRational sar = FVideoStream->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = par->sample_aspect_ratio;
    // 0/1 means no aspect to apply: no valid sample aspect, square pixels, or no frame size.
    if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den || par->width <= 0 || par->height <= 0)
        return AVRational{0, 1};
    AVRational dar;
    // For 720x576 with a sample aspect of 16/15: 11520/8640, which reduces to 4/3.
    av_reduce(&dar.num, &dar.den, int64_t(par->width) * sar.num, int64_t(par->height) * sar.den, 1 << 16);
    return dar;
}

double TFFPushSource::FrameRateValue() const
{
    AVRational r = FrameRate();
    // A zero denominator gives 0 rather than dividing by zero.
    return r.den ? double(r.num) / r.den : 0;
}

std::string TFFPushSource::StreamTitle()
{
    if (!FIc || !FIc->pb)
        return {};
    uint8_t* value = nullptr;
    // The ICY metadata is read through the I/O context's options; the string av_opt_get allocates
    // is freed after copying.
    if (av_opt_get(FIc->pb, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value)
        return {};
    std::string text = reinterpret_cast<char*>(value);
    av_free(value);
    return text;
}

double TFFPushSource::Duration() const
{
    // 100-ns units to seconds: 900,000,000 gives 90.0.
    return double(FRealDuration) / 10000000.0;
}

double TFFPushSource::Position() const
{
    TFilterGraph* graph = Graph();
    if (!graph)
        return 0;
    // 25,000,000 units give 2500 ms, then 2.5 s; any part below a millisecond is dropped.
    return double(graph->Position() / 10000) / 1000.0;
}

void TFFPushSource::SetPosition(double seconds)
{
    if (TFilterGraph* graph = Graph())
        graph->SetPosition(int64_t(std::llround(seconds * 1000.0)) * 10000);
}

// ---------------------------------------------------------------- persisted layout

HRESULT TFFPushSource::IsDirty() const
{
    return FDirty ? S_OK : S_FALSE;
}

HRESULT TFFPushSource::LoadPersisted(std::istream& stream)
{
    // The layout is a 4-byte little-endian byte count, then that many bytes of UTF-16LE ending in
    // a zero unit.
    uint8_t count[4];
    if (!stream.read(reinterpret_cast<char*>(count), 4))
        throw EPushSourceError("read stream failed");
    const uint32_t bytes =
        uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
    // More than 65536 bytes is refused before anything is allocated.
    if (bytes > 65536)
        throw EPushSourceError("read FileName failed");
    std::vector<uint8_t> wide(bytes, 0);
    if (!stream.read(reinterpret_cast<char*>(wide.data()), std::streamsize(bytes)))
        throw EPushSourceError("read FileName failed");
    // UTF-16 little endian up to the terminator, back to UTF-8.
    std::string name;
    // Reading stops at the first zero unit or at the last full unit; an odd trailing byte is
    // ignored.
    for (size_t i = 0; i + 1 < wide.size(); i += 2) {
        uint32_t c = wide[i] | wide[i + 1] << 8;
        if (c == 0)
            break;
        // A high surrogate joins the next unit: D83D followed by DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < wide.size()) {
            uint32_t lo = wide[i + 2] | wide[i + 3] << 8;
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        // UTF-8 by code-point size: U+00E9 becomes 0xC3, 0xA9.
        if (c < 0x80) {
            name += char(c);
        } else if (c < 0x800) {
            name += char(0xC0 | c >> 6);
            name += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            name += char(0xE0 | c >> 12);
            name += char(0x80 | (c >> 6 & 0x3F));
            name += char(0x80 | (c & 0x3F));
        } else {
            name += char(0xF0 | c >> 18);
            name += char(0x80 | (c >> 12 & 0x3F));
            name += char(0x80 | (c >> 6 & 0x3F));
            name += char(0x80 | (c & 0x3F));
        }
    }
    FFileName = name;
    // Loading marks the layout dirty; only SavePersisted with clearDirty clears it again.
    FDirty = true;
    return S_OK;
}

namespace {
std::vector<uint16_t> Utf16(const std::string& s)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < s.size();) {
        uint32_t c = uint8_t(s[i]);
        // The lead byte sets the continuation count and the bits kept from it; a sequence cut
        // short by the end of the string stops early.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            c = c << 6 | (uint8_t(s[i]) & 0x3F);
        // Code points above the 16-bit range become a surrogate pair: 0x1F600 becomes D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(uint16_t(0xD800 + (c >> 10)));
            out.push_back(uint16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(uint16_t(c));
        }
    }
    return out;
}
}  // namespace

HRESULT TFFPushSource::SavePersisted(std::ostream& stream, bool clearDirty)
{
    if (FFileName.empty())
        throw EPushSourceError("no valid filename");
    std::vector<uint16_t> wide = Utf16(FFileName);
    wide.push_back(0);
    // The count includes the terminator: "a.mp4" is 6 units, so 12 bytes.
    const uint32_t bytes = uint32_t(wide.size() * 2);
    uint8_t count[4] = {uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(bytes >> 16), uint8_t(bytes >> 24)};
    std::vector<uint8_t> data;
    for (uint16_t c : wide) {
        data.push_back(uint8_t(c));
        data.push_back(uint8_t(c >> 8));
    }
    if (!stream.write(reinterpret_cast<char*>(count), 4) ||
        !stream.write(reinterpret_cast<char*>(data.data()), std::streamsize(data.size())))
        throw EPushSourceError("write stream failed");
    if (clearDirty)
        FDirty = false;
    return S_OK;
}

HRESULT TFFPushSource::GetSizeMax(uint64_t* size) const
{
    if (!size)
        return E_POINTER;
    *size = Utf16(FFileName).size() * 2 + 2 + 4;
    return S_OK;
}
