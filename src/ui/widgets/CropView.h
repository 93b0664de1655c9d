// SPDX-License-Identifier: GPL-3.0-or-later
// The video dialog's preview surface: the source picture fitted into a fixed box, with four thin crop
// handles over its edges that the user drags. Handle positions and crop values follow each other.
#pragma once

#include <QWidget>

class QFrame;

class TCropView : public QWidget {
    Q_OBJECT
public:
    enum TSide { sLeft, sRight, sTop, sBottom };
    static constexpr int BoxWidth = 480;
    static constexpr int BoxHeight = 270;
    // Pixels a handle's bar is wide; the grab area is wider.
    static constexpr int Bar = 2;

    explicit TCropView(QWidget* parent = nullptr);

    // The source picture size; the preview rectangle is that size fitted into the box.
    void SetSourceSize(int width, int height);
    QRect PreviewRect() const { return FPreview; }
    // The player's video widget, placed over the preview rectangle under the handles.
    void SetVideo(QWidget* video);
    // Puts the handles where the crop values (source pixels) say.
    void PlaceHandles(int left, int right, int top, int bottom);
    void SetHandlesVisible(bool visible);
    // The coordinate of a handle's bar along its axis, in this widget.
    int HandlePos(TSide side) const { return FPos[side]; }
    QWidget* Handle(TSide side) const { return FHandles[side]; }
    QSize sizeHint() const override { return {BoxWidth, BoxHeight}; }

signals:
    // A handle was dragged; value is the crop of that side in source pixels.
    void HandleMoved(int side, int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MoveHandle(TSide side, int pos);
    void Arrange();
    int CropOf(TSide side) const;

    QWidget* FHandles[4];
    int FPos[4] = {0, 0, 0, 0};
    QRect FPreview;
    int FWidth = 0, FHeight = 0;
    QWidget* FVideo = nullptr;
    QWidget* FShade;  // dims what the crop leaves out
    bool FDragging = false;
    QPointF FLast;
};
