// SPDX-License-Identifier: GPL-3.0-or-later
// The preview panel: a black 16:9 area that shows either the preview player's picture or, during a batch,
// frames of the running conversion. The player sits behind IPreviewPlayer, so the panel and the main
// window do not depend on how playback is done.
#pragma once

#include <QFrame>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QStackedLayout;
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
// The program's player (the preview source and playback graph).
std::unique_ptr<IPreviewPlayer> MakePreviewPlayer(QWidget* videoParent);

class TPreviewPanel : public QFrame {
public:
    explicit TPreviewPanel(QWidget* parent = nullptr);
    // The player's video widget goes into the panel.
    void SetVideoWidget(QWidget* widget);
    // Shows the content (the last converted frame, else the player's picture) or a plain black area.
    void SetContentVisible(bool visible);
    bool ContentVisible() const { return FContentVisible; }
    // A converted frame (shown instead of the player's picture), or the player's picture again.
    void ShowFrame(const QImage& picture);
    void ShowPlayer();
    void ClearFrame();
    const QImage& LastFrame() const { return FFrame; }
    bool ShowingFrame() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdatePixmap();
    QStackedLayout* FStack;
    QWidget* FBlack;
    QLabel* FImage;
    QWidget* FVideo = nullptr;
    QImage FFrame;
    bool FContentVisible = false;
};
