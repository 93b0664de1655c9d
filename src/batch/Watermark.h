// SPDX-License-Identifier: GPL-3.0-or-later
// The text watermark blended into the lower right corner of frames. The watermark picture is built from
// the first text it is asked for and kept: later calls reuse it whatever their text.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Colour key of the watermark picture's background: pixels whose red, green and blue all differ from
// it are blended, the rest are not.
inline constexpr int kWatermarkKeyRed = 16;
inline constexpr int kWatermarkKeyGreen = 32;
inline constexpr int kWatermarkKeyBlue = 16;

class TWatermark {
public:
    // Builds the picture (first call only), then blends it into frame with opacity 0..1.
    void DrawWatermark(QImage& frame, const QString& text, double opacity);
    // Where DrawWatermark blends into a frame of that size (building the picture first), clipped to it.
    QRect Area(const QString& text, int frameWidth, int frameHeight);
    bool Built() const { return !FPicture.isNull(); }
    const QImage& Picture() const { return FPicture; }
    // The picture, built from text if it is not built yet.
    const QImage& PictureFor(const QString& text);

    // The picture for a text: background RGB(16, 32, 16), "Tahoma" 18 points bold, text width + 20 by
    // text height + 5, the text in black at (7, 4), white at (5, 2) and gray at (6, 3).
    static QImage BuildPicture(const QString& text);
    // Blends picture into frame, its lower right corner 10 pixels from the frame's; each colour component
    // becomes frame x (1 - opacity) + watermark x opacity, truncated. Parts outside the frame are left out.
    static void Blend(QImage& frame, const QImage& picture, double opacity);
    // The picture as a layer that blends as Blend does when laid over a frame (premultiplied alpha,
    // source over): the pixels Blend leaves out are transparent, the others cover opacity of the frame.
    // Only the rounding of the opacity to 1/255 steps and of the result differ (by one step at most).
    static QImage Layer(const QImage& picture, double opacity);

private:
    QImage FPicture;
};
