// SPDX-License-Identifier: GPL-3.0-or-later
// The preview source: opens any input FFmpeg demuxes (a file, a "stream:N" stream object, a device
// through a forced input format), decodes it and pushes pictures and PCM sound out of its pins into
// the playback graph. A reader thread fills one packet queue per stream kind; a video thread and a
// subtitle thread decode into a picture queue and a subpicture queue; sound is decoded on demand by
// the audio pin's streaming thread. Serial numbers tell data queued before a seek from fresh data.
//
// Pins, in order: 0 NV12 video, 1 YV12 video, 2 RGB32 video, 3 PCM sound. Only the video pin of the
// current show mode offers a type.
//
// Events are raised on the source's own threads; handlers hand work to the window's thread and must
// not call back into the graph or the source.
#pragma once

#include "preview/PacketQueue.h"
#include "preview/SourceSeeking.h"
#include "preview/playback/MediaSample.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

struct AVFormatContext;
struct AVInputFormat;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVDictionary;
struct AVFilterGraph;
struct AVFilterContext;
struct AVSubtitle;
struct SwrContext;

enum TAVShowMode { smNv12 = 0, smYv12 = 1, smRgb32 = 2 };
// spExactRequest: from the key picture at or before the position, decoded up to it; the first picture
// and sound shown are those at or after the position.
enum TAVSeekPositionMode { spDefault = 0, spForwardRequest = 1, spBackwardRequest = 2, spExactRequest = 3 };

// Failures of the preview source carry the exact message text.
class EPushSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TAudioParams {
    int freq = 0;
    int channels = 0;
    AVChannelLayout ch_layout{};
    AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
    int frame_size = 0;
    int bytes_per_sec = 0;
};

struct TVideoPicture {
    double pts = 0;
    double next_pts = 0;
    double duration = 0;
    int64_t pos = 0;
    std::vector<uint8_t> bmp;
    int width = 0;
    int height = 0;
    bool allocated = false;
    int serial = 0;
    AVPixelFormat pix_fmt = AV_PIX_FMT_NONE;
};

class TAVStreamProperties {
public:
    explicit TAVStreamProperties(AVStream* stream);
    AVStream* Stream() const { return FStream; }
    const std::vector<std::string>& Metas() const { return FMetas; }
    void SetMetas(const std::vector<std::string>& lines) { FMetas = lines; }
    const std::string& CodecName() const { return FCodecName; }

private:
    AVStream* FStream;
    std::vector<std::string> FMetas;
    std::string FCodecName;
};

class TFFPushSource;
using TFFOnBufferEvent =
    std::function<void(TFFPushSource* sender, uint8_t* buf, int videoWidth, int videoHeight, bool savedBuffer)>;
using TFFOnAudioBufferEvent = std::function<void(TFFPushSource* sender, const uint8_t* buf, int cbData)>;
using TFFOnSubtitleEvent = std::function<void(TFFPushSource* sender, const std::string& text, const std::string& ass)>;
using TFFOnReadFrameEvent = std::function<void(TFFPushSource* sender, AVPacket* pkt)>;
using TNotifyEvent = std::function<void(TFFPushSource* sender)>;

// A 32-bit picture, blue, green, red, alpha per pixel, rows from the top.
struct TAVPicture32 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

class TBCPushPinBitmap;
class TBCPushPinWav;
class TAVReadThread;

class TFFPushSource : public TBCSourceSeeking {
public:
    static constexpr const char* ObjectName = "FFMPEG Source Filter";
    static constexpr int VideoPictureQueueSize = 8;
    static constexpr int SubPictureQueueSize = 16;

    TFFPushSource();
    ~TFFPushSource() override;

    // --- opening ---
    // Opens the input: S_OK, E_POINTER without a name, E_FAIL when it cannot be opened or has neither
    // sound nor picture. Option errors ("Option %s not found!") are thrown.
    HRESULT Load(const char* fileName, const playback::TMediaType* mt);
    HRESULT GetCurFile(std::string* fileName, playback::TMediaType* mt);

    // --- persisted layout (the file name only) ---
    HRESULT IsDirty() const;
    HRESULT LoadPersisted(std::istream& stream);
    HRESULT SavePersisted(std::ostream& stream, bool clearDirty);
    HRESULT GetSizeMax(uint64_t* size) const;

    // --- configuration ---
    bool HasVideo() const;
    bool HasAudio() const;
    bool HasSubtitle() const;
    void SetVideoFilters(const std::string& value);
    void SetAudioFilters(const std::string& value);
    void SetDisableAudio(bool value) { FDisableAudio = value; }
    void SetDisableVideo(bool value) { FDisableVideo = value; }
    bool DisableSubtitle() const { return FDisableSubtitle; }
    void SetDisableSubtitle(bool value) { FDisableSubtitle = value; }
    void SetOnBuffer(TFFOnBufferEvent e) { FOnBuffer = std::move(e); }
    void SetOnPlaybackFinished(TNotifyEvent e) { FOnPlaybackFinished = std::move(e); }
    void SetOnAudioBuffer(TFFOnAudioBufferEvent e) { FOnAudioBuffer = std::move(e); }
    void SetOnSubtitle(TFFOnSubtitleEvent e) { FOnSubtitle = std::move(e); }
    void SetOnReadFrame(TFFOnReadFrameEvent e) { FOnReadFrame = std::move(e); }
    int AudioStreamCount() const { return int(FAudioIdxList.size()); }
    int VideoStreamCount() const { return int(FVideoIdxList.size()); }
    int SubtitleStreamCount() const { return int(FSubtitleIdxList.size()); }
    int Channels() const;
    int SampleRate() const;
    int BitsPerSample() const;
    int VideoWidth() const;
    int VideoHeight() const;
    void SetAudioStreamIndex(int value);
    void SetVideoStreamIndex(int value);
    void SetSubtitleStreamIndex(int value);
    int AudioStreamIndex() const { return FAudioStreamIndex; }
    int VideoStreamIndex() const { return FVideoStreamIndex; }
    int SubtitleStreamIndex() const { return FSubtitleStreamIndex; }
    std::vector<std::string> MetaDatas();
    TAVShowMode ShowMode() const { return FShowMode.load(); }
    void SetShowMode(TAVShowMode value);
    void SetThreadCount(int value) { FThreadCount = value; }
    void SetInputFormat(const std::string& value) { FInputFormatName = value; }
    void SetStartTime(int64_t us) { FStartTime = us; }
    void SetEndTime(int64_t us) { FEndTime = us; }
    void SetOptions(const std::vector<std::string>& lines) { FOptions = lines; }
    void SetFrameRate(double value) { FFrameRate = value; }
    void SetVideoConnected(bool value) { FVideoConnected = value; }
    void SetAudioCodec(const std::string& value) { FAudioCodec = value; }
    void SetTimeout(int seconds) { FTimeout = seconds; }
    const std::vector<std::unique_ptr<TAVStreamProperties>>& VideoStreamProperties() const { return FVideoPropList; }
    const std::vector<std::unique_ptr<TAVStreamProperties>>& AudioStreamProperties() const { return FAudioPropList; }
    const std::vector<std::unique_ptr<TAVStreamProperties>>& SubtitleStreamProperties() const
    {
        return FSubtitlePropList;
    }
    // {0, 1} without video.
    AVRational FrameRate() const;
    // The shape of the picture (width to height, reduced) when its pixels are not square; {0, 1} otherwise.
    AVRational DisplayAspectRatio() const;
    double FrameRateValue() const;
    TAVSeekPositionMode SeekPositionMode() const { return FSeekPositionMode; }
    void SetSeekPositionMode(TAVSeekPositionMode value) { FSeekPositionMode = value; }
    // The stream title of an internet radio stream ("icy_metadata_packet"), empty when none.
    std::string StreamTitle();
    void SetSpeaker(int channels) { FSpeaker = channels; }
    // Seconds.
    double Duration() const;
    double Position() const;
    void SetPosition(double seconds);
    int AudioSampleRate() const;

    // The last delivered picture as a 32-bit picture, top row first (false before the first).
    bool CurrentPicture(TAVPicture32& picture);
    // The last delivered picture as a Windows bitmap file, into the file when the name is not empty,
    // else into bytes. Nothing without a delivered picture.
    void SaveToBitmap(const std::string& fileName, std::vector<uint8_t>* stream);

    // --- the graph's side ---
    int GetPinCount() override { return 4; }
    playback::TSourceStream* GetPin(int index) override;

    // For tests: the output picture size for a video size.
    static int OutputPictureSide(int side);

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override { return playback::S_OK; }
    HRESULT ChangeRate() override { return playback::S_OK; }

private:
    friend class TBCPushPin;
    friend class TBCPushPinBitmap;
    friend class TBCPushPinWav;
    friend class TAVReadThread;

    // opening and streams (PushSource.cpp)
    bool OpenStream(const std::string& name);
    void RouteOptions();
    static int InterruptCallback(void* opaque);
    int GetStreamStartTime(bool preferAudio) const;
    int64_t StreamStartTimeValue(bool preferAudio) const;
    bool IsRealTime() const { return FIsRealTime; }
    void ReaderLoop();
    void PutEofPacket();
    void HandleStreamChanges();
    void DropVideoStream();
    void DropAudioStream();
    void DropSubtitleStream();
    void SignalPlaybackFinished();
    bool VideoInputEnded();
    void StartReSeekTimer();

    // decoding (PushSourceDecode.cpp)
    bool OpenStreamComponent(int streamIndex, AVCodecContext** ctx);
    bool OpenVideoStream();
    bool OpenAudioStream();
    bool OpenSubtitleStream();
    void CloseVideoStream();
    void CloseAudioStream();
    void CloseSubtitleStream();
    // A decoder's end: its queue stopped (so its thread, if one runs, ends and is joined) and emptied, the
    // decoder freed and its stream no longer read.
    void CloseDecoder(TAVPacketQueue* queue, std::thread& thread, AVCodecContext*& ctx, AVStream*& stream);
    void ConfigureVideoFilters(AVFrame* frame);
    void ConfigureAudioFilters(bool forceOutputFormat);
    void ConfigureFilterGraph(AVFilterGraph* graph, const std::string& filters, AVFilterContext* source,
                              AVFilterContext* sink);
    void VideoThreadProc();
    int GetVideoFrame(AVFrame* frame, int& serial);
    int QueuePicture(AVFrame* frame, double pts, double duration, int64_t pos, int serial);
    bool SelectPicture();
    void NextPicture();
    void SubtitleThreadProc();
    void FreeSubPicture(int index);
    int DecodeAudioFrame();
    int AudioFrameBytes() const;
    AVPixelFormat OutputPixelFormat() const;

    // pins and snapshots (PushSourcePins.cpp)
    void SwitchVideoMediaType();
    void SwitchAudioMediaType();
    bool PictureTo32(const TVideoPicture& pic, TAVPicture32& out) const;

    // seeking (PushSourceSeeking.cpp)
    void HandleSeekRequest();
    void PerformSeek();
    void ReportSeekPosition(double x);
    // An exact seek's picture that comes before the position (pts in the stream's seconds).
    bool BeforeExactPosition(double pts, double duration, int serial);

    // input
    std::string FFileName;
    AVFormatContext* FIc = nullptr;
    const AVInputFormat* FInputFormat = nullptr;
    std::string FInputFormatName;
    std::vector<std::string> FOptions;
    AVDictionary* format_opts = nullptr;
    AVDictionary* codec_opts = nullptr;
    bool FIsRealTime = false;
    int FTimeout = 30;
    bool FDirty = false;
    std::atomic<int64_t> FReadTime{0};

    // stream lists
    std::vector<int> FVideoIdxList, FAudioIdxList, FSubtitleIdxList;
    std::vector<std::unique_ptr<TAVStreamProperties>> FVideoPropList, FAudioPropList, FSubtitlePropList;
    std::atomic<int> FVideoStreamIndex{-1}, FAudioStreamIndex{-1}, FSubtitleStreamIndex{-1};
    AVStream* FVideoStream = nullptr;
    AVStream* FAudioStream = nullptr;
    AVStream* FSubtitleStream = nullptr;
    AVCodecContext* FVideoCodecCtx = nullptr;
    AVCodecContext* FAudioCodecCtx = nullptr;
    AVCodecContext* FSubtitleCodecCtx = nullptr;

    // queues
    AVPacket* FFlushPkt = nullptr;
    AVPacket* FEofPkt = nullptr;
    std::unique_ptr<TAVPacketQueue> FVideoQ, FAudioQ, FSubtitleQ;
    TVideoPicture FPictq[VideoPictureQueueSize];
    int pictq_size = 0, pictq_rindex = 0, pictq_windex = 0;
    std::mutex FPictQMutex;
    std::condition_variable FPictQCond;
    struct TSubPicture {
        AVSubtitle* sub = nullptr;
        double pts = 0;
        int serial = 0;
        bool valid = false;
    };
    TSubPicture FSubpQ[SubPictureQueueSize];
    int FSubpQSize = 0, FSubpQRindex = 0, FSubpQWindex = 0;
    std::mutex FSubpQMutex;
    std::condition_variable FSubpQCond;
    std::mutex FContinueReadMutex;
    std::condition_variable continue_read_thread;

    // threads
    std::thread FReadThread, FVideoThread, FSubtitleThread;

    // pins
    std::unique_ptr<TBCPushPinBitmap> FVideoPinNV, FVideoPinYV, FVideoPinRGB;
    std::atomic<TBCPushPinBitmap*> FVideoPin{nullptr};
    std::unique_ptr<TBCPushPinWav> FAudioPin;
    std::atomic<bool> FVideoConnected{false};

    // filters
    std::string FVideoFilters, FAudioFilters;
    std::mutex FFiltersMutex;
    AVFilterGraph* video_graph = nullptr;
    AVFilterContext* filt_src = nullptr;
    AVFilterContext* filt_out = nullptr;
    AVFilterGraph* agraph = nullptr;
    AVFilterContext* in_audio_filter = nullptr;
    AVFilterContext* out_audio_filter = nullptr;
    std::atomic<bool> FVideoFiltersChanged{false}, FAudioFiltersChanged{false};
    int FSwsFlags = 4;
    int last_w = 0, last_h = 0, last_format = -2;
    AVRational FFilterFrameRate{0, 1};
    std::atomic<int> FOutWidth{0}, FOutHeight{0};

    // requests and state
    std::atomic<bool> FSeekReq{false}, FSeekingChangeReq{false};
    std::mutex FSeekMutex;
    std::condition_variable FSeekCond;
    std::atomic<TAVSeekPositionMode> FSeekPositionMode{spDefault};
    double FSavedPosition = 0;
    std::atomic<bool> FVideoStreamChanged{false}, FAudioStreamChanged{false}, FSubtitleStreamChanged{false};
    std::atomic<bool> FAbortRequest{false}, FTerminate{false}, FFileEof{false}, FPlaybackFinished{false};
    std::atomic<bool> FReaderDone{false};
    std::atomic<bool> queue_attachments_req{false};
    std::atomic<int> video_finished{0}, audio_finished{0};
    int FLastPktType = 0;
    bool last_pkt_in_range = true;
    int infinite_buffer = -1;

    // re-seek timer (50 ms after a stream switch)
    std::thread FTimerThread;
    std::mutex FTimerMutex;
    std::condition_variable FTimerCond;
    bool FTimerPending = false;
    std::atomic<bool> FTimerQuit{false};

    // settings
    std::atomic<bool> FDisableAudio{false}, FDisableVideo{false}, FDisableSubtitle{false};
    std::atomic<TAVShowMode> FShowMode{smNv12};
    int FThreadCount = 1;
    int64_t FStartTime = 0, FEndTime = 0;
    double FFrameRate = 0;
    std::string FAudioCodec;
    int FSpeaker = 0;

    // audio
    AVPacket* FAudioPkt = nullptr;
    bool FAudioPktPending = false;  // FAudioPkt holds a packet still to send to the decoder
    int FAudioPktSerial = -1;
    AVFrame* FAudioFrame = nullptr;     // decoder output
    AVFrame* FAudioOutFrame = nullptr;  // filtered frame whose data FAudioBuf may point into
    SwrContext* FSwrCtx = nullptr;
    TAudioParams audio_src, audio_tgt, audio_filter_src;
    const uint8_t* FAudioBuf = nullptr;
    std::vector<uint8_t> FAudioBuf1;
    int FAudioBufSize = 0;
    int audio_buf_index = 0;
    uint8_t FSilenceBuf[1536] = {};
    double FAudioClock = NAN;
    // An exact seek's position (seconds of the play range) until the first picture (video) and sound
    // (audio) at or after it are decoded; NaN otherwise. Set by the reader, cleared by the decoders.
    std::atomic<double> FExactVideoFrom{NAN}, FExactAudioFrom{NAN};
    int audio_clock_serial = -1;
    int audio_last_serial = -1;
    int64_t audio_frame_next_pts = 0;
    int FVideoPktSerial = -1;
    AVPacket* FVideoPkt = nullptr;
    bool FVideoPktPending = false;

    // time line shared by the pins
    std::mutex FPTSMutex;
    double FDeltaPTS = -99.0;

    // events (set before opening)
    TFFOnBufferEvent FOnBuffer;
    TFFOnAudioBufferEvent FOnAudioBuffer;
    TFFOnSubtitleEvent FOnSubtitle;
    TFFOnReadFrameEvent FOnReadFrame;
    TNotifyEvent FOnPlaybackFinished;

    // information
    std::vector<std::string> FMetaDatas;
    std::mutex FStateMutex;  // stream lists and open streams against readers on other threads
};
