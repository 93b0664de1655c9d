// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Watermark.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

QImage TWatermark::BuildPicture(const QString& text)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(18);
    font.setBold(true);
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(text) + 20;
    int height = metrics.height() + 5;
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(QColor(kWatermarkKeyRed, kWatermarkKeyGreen, kWatermarkKeyBlue));
    QPainter painter(&picture);
    painter.setFont(font);
    int ascent = metrics.ascent();
    painter.setPen(Qt::black);
    painter.drawText(7, 4 + ascent, text);
    painter.setPen(Qt::white);
    painter.drawText(5, 2 + ascent, text);
    painter.setPen(Qt::gray);
    painter.drawText(6, 3 + ascent, text);
    painter.end();
    return picture;
}

void TWatermark::Blend(QImage& frame, const QImage& picture, double opacity)
{
    if (frame.depth() != 32)
        frame = frame.convertToFormat(QImage::Format_RGB32);
    QImage wm = picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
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
            if (qRed(w) == kWatermarkKeyRed || qGreen(w) == kWatermarkKeyGreen || qBlue(w) == kWatermarkKeyBlue)
                continue;
            QRgb f = dst[x];
            auto mix = [opacity](int a, int b) { return static_cast<int>(a * (1 - opacity) + b * opacity); };
            dst[x] = qRgba(mix(qRed(f), qRed(w)), mix(qGreen(f), qGreen(w)), mix(qBlue(f), qBlue(w)), qAlpha(f));
        }
    }
}

QRect TWatermark::Area(const QString& text, int frameWidth, int frameHeight)
{
    if (FPicture.isNull())
        FPicture = BuildPicture(text);
    const QRect area(frameWidth - FPicture.width() - 10, frameHeight - FPicture.height() - 10, FPicture.width(),
                     FPicture.height());
    return area.intersected(QRect(0, 0, frameWidth, frameHeight));
}

void TWatermark::DrawWatermark(QImage& frame, const QString& text, double opacity)
{
    if (FPicture.isNull())
        FPicture = BuildPicture(text);
    Blend(frame, FPicture, opacity);
}
