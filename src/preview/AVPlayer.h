// SPDX-License-Identifier: GPL-3.0-or-later
// The preview player: puts a preview source (TFFPushSource) into a playback graph. It holds the preview
// settings, creates a new source for every opened input, and when the graph becomes active connects
// the source's video pin to the graph's video renderer (NV12, then YV12, then RGB32, whichever the
// renderer accepts) and its sound pin to the sound renderer. Play, pause, stop, position, volume and
// frame steps go through the graph itself.
//
// Typical use on a window (all calls on the window's thread):
//
//     playback::TFilterGraph graph;                    // one per player
//     TAVVideoWidget video(parent);                   // playback/qt: draws the pictures
//     auto sound = CreateSoundRenderer();             // playback/qt: the sound device, or silence
//     graph.SetVideoRenderer(video.Renderer());
//     graph.SetAudioRenderer(sound.get());
//     TAVPlayer player;
//     player.SetFilterGraph(&graph);
//     graph.SetActive(false);                         // before each opening
//     if (player.OpenFile(name)) {                    // a file, "stream:N", or a device with InputFormat
//         graph.SetActive(true);                      // connects the pins
//         player.SetSeekPositionMode(spBackwardRequest);
//         graph.Play();
//     }
//     graph.SetPosition(ms * 10000);                  // seek (100 ns units); graph.Position(), Duration()
//     graph.Pause(); graph.FrameStep(); graph.SetVolume(0..10000);
//
// Events are raised on the source's threads; hand the work to the window's thread (queued calls).
#pragma once

#include "preview/PushSource.h"
#include "preview/playback/FilterGraph.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Failures of the player carry the exact message text.
class EAVPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TAVPlayer : public playback::IFilterListMember {
public:
    TAVPlayer();
    ~TAVPlayer() override;
    TAVPlayer(const TAVPlayer&) = delete;
    TAVPlayer& operator=(const TAVPlayer&) = delete;

    // The graph this player belongs to (not owned). Setting leaves the old graph's filter list.
    void SetFilterGraph(playback::TFilterGraph* graph);
    playback::TFilterGraph* FilterGraph() const { return FFilterGraph; }

    // Creates a new source, passes the settings on and opens the input. False (and no source) when it
    // cannot be opened or has neither sound nor picture; never throws for such an input.
    bool OpenFile(const std::string& fileName);
    const std::string& FileName() const { return FFileName; }
    // Takes the source out of the graph (deactivating it) and releases it: its threads have ended when
    // this returns, so a stream object it read ("stream:N") may be freed afterwards.
    void Close();
    // The current source, null when no input is open.
    TFFPushSource* Source() const { return FFilter.get(); }

    // --- settings, passed on at once to an open source where that makes sense ---
    const std::string& VideoFilters() const { return FVideoFilters; }
    void SetVideoFilters(const std::string& value);
    const std::string& AudioFilters() const { return FAudioFilters; }
    void SetAudioFilters(const std::string& value);
    bool DisableAudio() const { return FDisableAudio; }
    void SetDisableAudio(bool value);
    bool DisableVideo() const { return FDisableVideo; }
    void SetDisableVideo(bool value);
    bool DisableSubtitle() const { return FDisableSubtitle; }
    void SetDisableSubtitle(bool value);
    TAVShowMode ShowMode() const { return FShowMode; }
    // Throws "Can not change ShowMode when filtergraph is active!" while the graph is active.
    void SetShowMode(TAVShowMode value);
    int ThreadCount() const { return FThreadCount; }
    void SetThreadCount(int value) { FThreadCount = value; }
    const std::string& InputFormat() const { return FInputFormat; }
    void SetInputFormat(const std::string& value) { FInputFormat = value; }
    // Play range in microseconds (0: from the start, to the end).
    int64_t StartTime() const { return FStartTime; }
    void SetStartTime(int64_t us) { FStartTime = us; }
    int64_t EndTime() const { return FEndTime; }
    void SetEndTime(int64_t us) { FEndTime = us; }
    const std::vector<std::string>& Options() const { return FOptions; }
    void SetOptions(const std::vector<std::string>& lines) { FOptions = lines; }
    void SetFrameRate(double value) { FFrameRate = value; }
    const std::string& AudioCodec() const { return FAudioCodec; }
    void SetAudioCodec(const std::string& value) { FAudioCodec = value; }
    int Timeout() const { return FTimeout; }
    void SetTimeout(int seconds) { FTimeout = seconds; }

    void SetOnBuffer(TFFOnBufferEvent e) { FOnBuffer = std::move(e); }
    void SetOnAudioBuffer(TFFOnAudioBufferEvent e) { FOnAudioBuffer = std::move(e); }
    void SetOnSubtitle(TFFOnSubtitleEvent e) { FOnSubtitle = std::move(e); }
    void SetOnReadFrame(TFFOnReadFrameEvent e) { FOnReadFrame = std::move(e); }
    // Raised once when the end of the input has been decoded (on a decoding thread).
    void SetOnPlaybackFinished(TNotifyEvent e) { FOnPlaybackFinished = std::move(e); }

    // Stream positions (list positions, -1 = none / the source's choice). Writing passes the value
    // to an open source at once (switching streams while playing) and keeps it for the next opening.
    int AudioIndex() const;
    void SetAudioIndex(int value);
    int VideoIndex() const;
    void SetVideoIndex(int value);
    int SubtitleIndex() const;
    // Needs an open source.
    void SetSubtitleIndex(int value);
    // "No movie opened" without a source.
    TAVSeekPositionMode SeekPositionMode() const;
    void SetSeekPositionMode(TAVSeekPositionMode value);

    // --- read from the open source (0, false or empty without one) ---
    int VideoWidth() const;
    int VideoHeight() const;
    int VideoStreamCount() const;
    int AudioStreamCount() const;
    int SubtitleStreamCount() const;
    bool HasVideo() const;
    bool HasAudio() const;
    bool HasSubtitle() const;
    int Channels() const;
    int BitsPerSample() const;
    int SampleRate() const;
    double FrameRate() const;
    std::vector<std::string> MetaDatas() const;
    // "No movie opened" without a source.
    const std::vector<std::unique_ptr<TAVStreamProperties>>& VideoStreamProperties() const;
    const std::vector<std::unique_ptr<TAVStreamProperties>>& AudioStreamProperties() const;
    const std::vector<std::unique_ptr<TAVStreamProperties>>& SubtitleStreamProperties() const;
    std::string GetShoutcastMeta() const;

    // --- snapshots: the picture shown last ---
    // A 32-bit bitmap file, or its bytes. "No video opened" without a source with video.
    void SaveToBitmap(const std::string& fileName);
    void SaveToBitmap(std::vector<uint8_t>& stream);
    // The same picture as 32-bit pixels (blue, green, red, alpha; rows from the top). False when no
    // picture has been shown yet; "No video opened" without a source with video.
    bool CurrentPicture(TAVPicture32& picture);

    // --- filter-list member (called by the graph) ---
    playback::TBaseSourceFilter* GetFilter() override { return FFilter.get(); }
    std::string GetName() override { return "AVPlayer"; }
    void NotifyFilter(playback::TFilterOperation operation) override;
    void ForgetGraph(playback::TFilterGraph* graph) override;

private:
    void Connect();
    TFFPushSource& RequireSource() const;

    playback::TFilterGraph* FFilterGraph = nullptr;
    std::unique_ptr<TFFPushSource> FFilter;
    std::string FFileName;
    std::string FVideoFilters, FAudioFilters;
    bool FDisableAudio = false, FDisableVideo = false, FDisableSubtitle = false;
    TAVShowMode FShowMode = smNv12;
    TFFOnBufferEvent FOnBuffer;
    TFFOnAudioBufferEvent FOnAudioBuffer;
    int FThreadCount = 1;
    std::string FInputFormat;
    int FAudioIndex = -1, FVideoIndex = -1;
    int64_t FStartTime = 0, FEndTime = 0;
    std::vector<std::string> FOptions;
    double FFrameRate = 0;
    TFFOnReadFrameEvent FOnReadFrame;
    std::string FAudioCodec;
    TNotifyEvent FOnPlaybackFinished;
    TFFOnSubtitleEvent FOnSubtitle;
    int FTimeout = 30;
};
