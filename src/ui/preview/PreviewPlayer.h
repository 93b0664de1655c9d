// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog's own preview player: a playback graph with a video widget and the sound device, and the
// player that puts a file or a DVD title (through its title stream) into it. Play, pause, single
// picture steps, seeking and the position go through the graph.
#pragma once

#include "preview/AVPlayer.h"
#include "preview/playback/FilterGraph.h"
#include "preview/playback/Renderers.h"

#include <QObject>
#include <QSize>

#include <memory>
#include <string>

class QWidget;
class TAVStreamRegistration;
class TAVVideoWidget;
class TDvdStream;

// A width x height picture fitted into box, keeping its shape (the whole box when the size is unknown).
QSize FitPicture(int width, int height, const QSize& box);

class TPreviewPlayer : public QObject {
    Q_OBJECT
public:
    // The video widget is made a child of videoParent.
    explicit TPreviewPlayer(QWidget* videoParent);
    ~TPreviewPlayer() override;

    TAVVideoWidget* Video() const { return FVideo; }

    // Opens a media file, paused on its first picture. False when it cannot be opened.
    bool OpenFile(const std::string& fileName, int audioIndex = -1);
    // Opens chapters from..through of a DVD title (angle 1). Throws the DVD messages.
    bool OpenDvd(const std::string& path, int title, int from, int through, int audioIndex = -1);
    void Close();
    bool Opened() const { return FPlayer.Source() != nullptr; }

    int VideoStreamCount() const { return Opened() ? FPlayer.VideoStreamCount() : 0; }
    int VideoWidth() const { return FPlayer.VideoWidth(); }
    int VideoHeight() const { return FPlayer.VideoHeight(); }
    double FrameRate() const;
    int64_t DurationMs() const;
    int64_t PositionMs() const;
    bool Playing() const;
    bool Stopped() const;

    // Seeks to ms; backward: to the key picture at or before it, else the one at or after it.
    void Seek(int64_t ms, bool backward = true);
    // One picture on: paused afterwards. When the graph cannot step, playback simply goes on.
    void Step();
    void Play();
    void Pause();
    void SetAudioIndex(int index);

signals:
    // The end of the input was reached (on the window's thread).
    void PlaybackFinished();

private:
    bool Activate(const std::string& url, int audioIndex);

    playback::TFilterGraph FGraph;
    TAVVideoWidget* FVideo;
    std::unique_ptr<playback::TAudioRenderer> FSound;
    TAVPlayer FPlayer;
    std::unique_ptr<TDvdStream> FDvd;
    std::unique_ptr<TAVStreamRegistration> FRegistration;
};
