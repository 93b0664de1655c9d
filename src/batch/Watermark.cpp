// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Watermark.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

QImage TWatermark::BuildPicture(const QString& text)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(18);
    font.setBold(true);
    QFontMetrics metrics(font);
    // The three copies of the text are drawn 5 to 7 pixels in from the left and 2 to 4 down, so
    // the 20 and 5 pixels of padding leave room for those offsets.
    int width = metrics.horizontalAdvance(text) + 20;
    int height = metrics.height() + 5;
    QImage picture(width, height, QImage::Format_ARGB32);
    // The background is filled with the colour key, so Drawn leaves every pixel outside the text
    // out of Blend and Layer.
    picture.fill(QColor(kWatermarkKeyRed, kWatermarkKeyGreen, kWatermarkKeyBlue));
    QPainter painter(&picture);
    painter.setFont(font);
    int ascent = metrics.ascent();
    painter.setPen(Qt::black);
    // Drawn in order black, white, then gray: each later pen covers the earlier ones where they
    // overlap, so black and white show only as offset edges.
    painter.drawText(7, 4 + ascent, text);
    painter.setPen(Qt::white);
    painter.drawText(5, 2 + ascent, text);
    painter.setPen(Qt::gray);
    painter.drawText(6, 3 + ascent, text);
    painter.end();
    return picture;
}

namespace {

// Whether Blend uses this watermark pixel: the colour key's components all differ from it.
bool Drawn(QRgb w)
{
    // All three components must differ: black (0, 0, 0) counts as drawn, while a pixel sharing
    // just its green of 32 with the key is left out.
    return qRed(w) != kWatermarkKeyRed && qGreen(w) != kWatermarkKeyGreen && qBlue(w) != kWatermarkKeyBlue;
}

}  // namespace

QImage TWatermark::Layer(const QImage& picture, double opacity)
{
    const QImage wm = picture.convertToFormat(QImage::Format_ARGB32);
    QImage layer(wm.size(), QImage::Format_ARGB32_Premultiplied);
    // Opacity in 1/255 steps; 0.5 gives lround(127.5) = 128, and values outside 0..1 are clamped.
    const int alpha = std::clamp(static_cast<int>(std::lround(opacity * 255)), 0, 255);
    // Premultiplies a component with rounding: c = 255 and alpha 128 give (32640 + 127) / 255 =
    // 128.
    auto share = [alpha](int c) { return (c * alpha + 127) / 255; };
    for (int y = 0; y < wm.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(wm.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < wm.width(); ++x)
            dst[x] = Drawn(src[x]) ? qRgba(share(qRed(src[x])), share(qGreen(src[x])), share(qBlue(src[x])), alpha) : 0;
    }
    return layer;
}

void TWatermark::Blend(QImage& frame, const QImage& picture, double opacity)
{
    // Frames of another depth become RGB32 so that each scan line can be read as 32-bit QRgb
    // values.
    if (frame.depth() != 32)
        frame = frame.convertToFormat(QImage::Format_RGB32);
    QImage wm = picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    // The watermark's lower right corner sits 10 pixels in from the frame's; on a frame smaller
    // than it these are negative, and the rows and columns outside are skipped below.
    int top = frame.height() - wm.height() - 10;
    int left = frame.width() - wm.width() - 10;
    for (int i = 0; i < wm.height(); ++i) {
        int y = top + i;
        if (y < 0 || y >= frame.height())
            continue;
        const QRgb* src = reinterpret_cast<const QRgb*>(wm.constScanLine(i));
        QRgb* dst = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int j = 0; j < wm.width(); ++j) {
            int x = left + j;
            if (x < 0 || x >= frame.width())
                continue;
            QRgb w = src[j];
            if (!Drawn(w))
                continue;
            QRgb f = dst[x];
            // Truncating mix: frame 100, watermark 255 and opacity 0.5 give 177.5, stored as 177.
            auto mix = [opacity](int a, int b) { return static_cast<int>(a * (1 - opacity) + b * opacity); };
            // The frame pixel keeps its own alpha.
            dst[x] = qRgba(mix(qRed(f), qRed(w)), mix(qGreen(f), qGreen(w)), mix(qBlue(f), qBlue(w)), qAlpha(f));
        }
    }
}

QRect TWatermark::Area(const QString& text, int frameWidth, int frameHeight)
{
    // Builds the picture from text only when none is built yet, so the area matches what
    // DrawWatermark blends.
    PictureFor(text);
    const QRect area(frameWidth - FPicture.width() - 10, frameHeight - FPicture.height() - 10, FPicture.width(),
                     FPicture.height());
    // Clipped to the frame, as Blend skips the rows and columns outside it.
    return area.intersected(QRect(0, 0, frameWidth, frameHeight));
}

const QImage& TWatermark::PictureFor(const QString& text)
{
    if (FPicture.isNull())
        FPicture = BuildPicture(text);
    return FPicture;
}

void TWatermark::DrawWatermark(QImage& frame, const QString& text, double opacity)
{
    Blend(frame, PictureFor(text), opacity);
}
