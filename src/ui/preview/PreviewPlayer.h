// SPDX-License-Identifier: GPL-3.0-or-later
// The preview player of the main window and of the dialogs (video edit, DVD title selection): a playback
// graph with a video widget and the sound device, and the player that puts a file, a DVD title (through
// its title stream) or an audio-CD track (through its track stream) into it. Play, pause, single picture
// steps, seeking, the volume and the position go through the graph.
//
// The main window asks for a player through IPreviewPlayer (its tests put a recording player there);
// the dialogs use TPreviewPlayer itself.
#pragma once

#include "preview/AVPlayer.h"
#include "preview/playback/FilterGraph.h"
#include "preview/playback/Renderers.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;
class TAVStreamRegistration;
class TAVVideoWidget;
class TCdTrackStream;
class TDvdStream;
struct TOneFile;

// What the main window asks of a preview player.
class IPreviewPlayer {
public:
    virtual ~IPreviewPlayer() = default;
    // Opens the job afresh (file, DVD title or CD track) with its audio stream; false when it cannot.
    virtual bool Open(const TOneFile& job) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Stops and clears the graph.
    virtual void Stop() = 0;
    virtual bool Paused() const = 0;
    virtual bool Stopped() const = 0;
    virtual int64_t DurationMs() const = 0;
    virtual int64_t PositionMs() const = 0;
    virtual void Seek(int64_t ms) = 0;
    // Playback has reached the end (it holds the last picture).
    virtual bool Finished() const { return DurationMs() > 0 && PositionMs() >= DurationMs(); }
    // Linear volume 0..10000.
    virtual void SetVolume(int volume) = 0;
    virtual int Volume() const = 0;
    // The picture shown now (null when there is none).
    virtual QImage Snapshot() const = 0;
    // The widget the player draws into (owned by the player; may be null).
    virtual QWidget* VideoWidget() = 0;
};

// A player that opens nothing (used where no playback is built in).
std::unique_ptr<IPreviewPlayer> MakeNullPreviewPlayer();

// A width x height picture fitted into box, keeping its shape (the whole box when the size is unknown).
QSize FitPicture(int width, int height, const QSize& box);

class TPreviewPlayer : public QObject, public IPreviewPlayer {
    Q_OBJECT
public:
    // The video widget (object name "VideoWindow") is made a child of videoParent.
    explicit TPreviewPlayer(QWidget* videoParent);
    ~TPreviewPlayer() override;

    TAVVideoWidget* Video() const { return FVideo; }
    QWidget* VideoWidget() override;

    // The main window's opening: the job's file, DVD title or CD track with its audio stream, ready to
    // play. A DVD or CD that cannot be read is logged and gives false, as does any input the player
    // cannot open.
    bool Open(const TOneFile& job) override;
    // The dialogs' openings, paused on the first picture. False when the input cannot be opened.
    bool OpenFile(const std::string& fileName, int audioIndex = -1);
    // Chapters from..through of a DVD title (angle 1). Throws the DVD messages.
    bool OpenDvd(const std::string& path, int title, int from, int through, int audioIndex = -1);
    // Takes the input out of the graph and frees its stream; the widget shows black.
    void Close();
    void Stop() override { Close(); }
    bool Opened() const { return FPlayer.Source() != nullptr; }

    int VideoStreamCount() const { return Opened() ? FPlayer.VideoStreamCount() : 0; }
    int VideoWidth() const { return FPlayer.VideoWidth(); }
    int VideoHeight() const { return FPlayer.VideoHeight(); }
    double FrameRate() const;
    int64_t DurationMs() const override;
    int64_t PositionMs() const override;
    bool Playing() const;
    bool Paused() const override;
    bool Stopped() const override;
    bool Finished() const override { return Opened() && FFinished; }

    // Seeks exactly to ms: decodes from the key picture before it and shows the picture on show at ms.
    void Seek(int64_t ms) override;
    // To the key picture: backward at or before ms, forward at or after it.
    void Seek(int64_t ms, bool backward);
    // One picture on: paused afterwards. When the graph cannot step, playback simply goes on.
    void Step();
    void Play() override;
    void Pause() override;
    void SetAudioIndex(int index);
    void SetVolume(int volume) override;
    int Volume() const override { return FVolume; }
    QImage Snapshot() const override;

signals:
    // The end of the input was reached (on the window's thread).
    void PlaybackFinished();

private:
    // Puts url into the graph (made active, seeking backward); closes again when it cannot be opened.
    bool Activate(const std::string& url, int audioIndex, const std::string& inputFormat = {});
    // The "stream:N" address of a stream object kept until Close.
    std::string Register(std::unique_ptr<TDvdStream> dvd);
    std::string Register(std::unique_ptr<TCdTrackStream> cd);

    playback::TFilterGraph FGraph;
    TAVVideoWidget* FVideo;
    std::unique_ptr<playback::TAudioRenderer> FSound;
    mutable TAVPlayer FPlayer;  // taking the current picture is not const there
    std::unique_ptr<TDvdStream> FDvd;
    std::unique_ptr<TCdTrackStream> FCd;
    std::unique_ptr<TAVStreamRegistration> FRegistration;
    int FVolume = 8000;
    bool FFinished = false;  // the end was reached since the last opening, seek or play
};
