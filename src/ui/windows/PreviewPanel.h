// SPDX-License-Identifier: GPL-3.0-or-later
// The preview panel: a black 16:9 area that shows either the preview player's picture or, during a batch,
// frames of the running conversion. The player (ui/preview) sits behind IPreviewPlayer, so the panel and
// the main window do not depend on how playback is done.
#pragma once

#include <QFrame>
#include <QImage>

class QLabel;
class QStackedLayout;

class TPreviewPanel : public QFrame {
public:
    explicit TPreviewPanel(QWidget* parent = nullptr);
    // The player's video widget goes into the panel.
    void SetVideoWidget(QWidget* widget);
    // Shows the content (the last converted frame, else the player's picture) or a plain black area.
    void SetContentVisible(bool visible);
    bool ContentVisible() const { return FContentVisible; }
    // A converted frame (shown instead of the player's picture) in its display aspect: each pixel
    // pixelAspect times as wide as high. Or the player's picture again.
    void ShowFrame(const QImage& picture, double pixelAspect);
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
    double FPixelAspect = 1.0;
    bool FContentVisible = false;
};
