// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's preview: the preview panel with the player's picture (or a batch's converted
// frames), Play/Pause, the position slider and text, mute, the five-step volume bar, the snapshot and
// help buttons, and the player behind them. It plays, pauses, seeks, shows the position and sets the
// volume (VolumeLevel x 2000, 0 when muted); the main window's handlers (BtnPlayClick, BtnPauseClick,
// TimerPositionTimer, BtnMuteClick, BtnSnapShotClick ...) decide when, and the controls' clicks reach
// them as signals.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

class IPreviewPlayer;
class QLabel;
class QPushButton;
class QSlider;
class TPreviewPanel;
class TVolumeBar;
struct TControlState;
struct TOneFile;

class TPreviewController : public QWidget {
    Q_OBJECT
public:
    // player: null for the program's player (TPreviewPlayer), whose picture goes into the panel.
    TPreviewController(std::unique_ptr<IPreviewPlayer> player, QWidget* parent);
    ~TPreviewController() override;

    TPreviewPanel* Panel() const { return FPanel; }
    IPreviewPlayer& Player() { return *FPlayer; }
    int VolumeLevel() const { return FVolumeLevel; }
    bool Muted() const;

    // A paused player plays on, from the beginning when it is at the end (true); otherwise nothing
    // happens (false).
    bool Resume();
    // Opens the job paused on its first picture; false when it cannot be opened.
    bool ShowFirstPicture(const TOneFile& job);
    bool AtEnd() const;
    // Opens the job afresh and plays it from the start at the volume; false when it cannot be opened.
    bool Play(const TOneFile& job);
    // Pauses a player that is not stopped.
    void Pause();
    // Stops and clears the player; Play shows again.
    void Stop();
    bool Stopped() const;
    // While playing: the position text and the slider.
    void ShowPosition();
    // Seeks to the point under x on the slider (pixels).
    void SeekTo(int sliderX);
    // VolumeLevel 1..5 as the bar shows it; the volume follows unless muted.
    void SetVolumeLevel(int level);
    void SetMuted(bool down);
    // The picture the player shows now (null when there is none).
    QImage Snapshot() const;
    // Saves a picture as the snapshot rules say: a name ending in ".bmp" (any case) is a bitmap; anything
    // else is a JPEG, with ".jpg" added unless the upper-cased name holds ".JPG". Returns the file
    // written, empty when nothing was.
    static QString SaveSnapshot(const QImage& picture, const QString& name);

    // Play, the slider, the snapshot button, Pause, the position text and the panel's content as the job
    // list's control state says (the panel's content only between batches). A state that stops and
    // clears the preview stops the player here.
    void ApplyControls(const TControlState& state, bool batchRunning);
    // A batch's side: ready for the next job (stopped, black), the converted position and its text, the
    // panel's content on or off, a converted frame.
    void PrepareForJob();
    void ShowBatchPosition(const QString& text, int64_t doneMs, int64_t totalMs);
    void SetContentVisible(bool visible);
    void ShowFrame(const QImage& picture, double pixelAspect);

    // The panel's width range; its height follows at 16:9.
    static constexpr int kLeastPanelWidth = 256, kMostPanelWidth = 640;

signals:
    void PlayClicked();
    void PauseClicked();
    // The slider pressed at x (pixels).
    void SliderPressed(int x);
    void VolumeChosen(int level);
    void MuteClicked(bool down);
    void SnapshotClicked();
    void HelpClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPlaying(bool playing);
    // Stops the player and opens the job afresh with its time, volume and snapshot button.
    bool OpenJob(const TOneFile& job);
    // The position text and the slider at pos (ms).
    void ShowTime(int64_t pos);
    void ApplyVolume();

    std::unique_ptr<IPreviewPlayer> FPlayer;
    TPreviewPanel* FPanel;
    QPushButton* FBtnPlay;
    QPushButton* FBtnPause;
    QPushButton* FBtnSnapShot;
    QSlider* FSliderPos;
    QLabel* FLabelPos;
    QPushButton* FBtnMute;
    TVolumeBar* FVolume;
    int FVolumeLevel = 4;
};
