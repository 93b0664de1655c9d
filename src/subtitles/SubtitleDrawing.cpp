// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/SubtitleLineTags.h"
#include "subtitles/SubtitleRenderer.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Font sizes are in points at 96 pixels per inch, like a desktop screen's.
constexpr int PixelsPerInch = 96;
constexpr int MinFontPoints = 1;

// a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    // For example MulDiv(10, 96, 72) is 13.33, giving 13, and MulDiv(13, 72, 96) is 9.75, giving
    // 10.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

int PointsToPixels(int points)
{
    return MulDiv(points, PixelsPerInch, 72);
}
int PixelsToPoints(int pixels)
{
    return MulDiv(pixels, 72, PixelsPerInch);
}

void ApplyStyle(QFont& font, uint8_t style)
{
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
}

int TextWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// Display lines at "|", or at SubStation Alpha's hard break when the text has one.
QStringList SplitDisplayLines(const QString& txt)
{
    // Only the first two separators split: "a|b|c|d" gives "a", "b" and "c|d", and text without a
    // separator stays one line.
    const auto split = [](const QString& text, const QString& separator) {
        QStringList lines;
        const qsizetype first = text.indexOf(separator);
        if (first < 0)
            return QStringList{text};
        lines << text.left(first);
        const QString rest = text.mid(first + separator.size());
        const qsizetype second = rest.indexOf(separator);
        if (second < 0)
            lines << rest;
        else
            lines << rest.left(second) << rest.mid(second + separator.size());
        return lines;
    };
    const QString hardBreak = QStringLiteral("\\N");
    return txt.contains(hardBreak) ? split(txt, hardBreak) : split(txt, QStringLiteral("|"));
}

}  // namespace

TSubtitleLayout TSubtitleRenderer::Layout(const QString& txt, int width, int height) const
{
    TSubtitleLayout layout;
    QStringList& lines = layout.Lines;
    lines = SplitDisplayLines(txt);

    QFont font(Settings.FontName());
    ApplyStyle(font, Settings.FontStyle() | fsBold);
    int pixels = PointsToPixels(Settings.FontSize());
    if (Settings.FontAutoHeight()) {
        pixels = static_cast<int>(height * Settings.FontVol() / 100);
        if (Settings.EFontSize() / 2 > PixelsToPoints(pixels))
            pixels = static_cast<int>(Settings.EFontSize() / 2);
    }
    pixels = std::max(pixels, 1);
    font.setPixelSize(pixels);

    // The widest allowed line is FWidth + 1 per cent of the picture width, so FWidth 89 on 720
    // pixels gives 648.
    const int maxWidth = static_cast<int>(width * (static_cast<int64_t>(Settings.FWidth()) + 1) / 100);
    const auto lineWidth = [&](int index) { return index < lines.size() ? TextWidth(font, lines[index]) : 0; };

    if (Settings.IQDziel()) {
        for (int round = 0; round < 2; ++round) {
            const int w1 = lineWidth(0), w2 = lineWidth(1);
            if (lines.size() >= 3 || (w1 <= maxWidth && w2 <= maxWidth))
                continue;
            const int index = w1 >= w2 ? 0 : 1;
            // p is 1-based and its character starts the new line, so p = 12 keeps 11 characters in
            // head; p < 1 means no break, and the pass does nothing.
            const int p = FindLineBreak(lines[index]);
            if (p < 1)
                continue;
            const QString head = lines[index].left(p - 1);
            const QString tail = lines[index].mid(p - 1);
            lines[index] = head;
            lines.insert(index + 1, tail);  // a second line moves down to the third
        }
    }

    // Shrinking lowers the size a point at a time, never below one point.
    const auto shrink = [&] {
        // 16 pixels are 12 points; one point less is 11 points, which is 14.67 and so 15 pixels.
        // Returning false ends the calling loop.
        const int points = PixelsToPoints(pixels) - 1;
        if (points < MinFontPoints)
            return false;
        pixels = std::max(PointsToPixels(points), 1);
        font.setPixelSize(pixels);
        return true;
    };
    int w;
    if (Settings.IQZmniejsz()) {
        while (lineWidth(0) > maxWidth && shrink()) {
        }
        w = std::max(lineWidth(0), lineWidth(1));
        // Only the second line is remeasured in this loop, just as only the third is remeasured in
        // the next.
        while (w > maxWidth && shrink())
            w = lineWidth(1);
        w = std::max(w, lineWidth(2));
        while (w > maxWidth && shrink())
            w = lineWidth(2);
    } else {
        w = std::max({lineWidth(0), lineWidth(1), lineWidth(2)});
    }

    layout.Font = font;
    layout.FontHeight = pixels;
    layout.BlockWidth = w + 25;
    layout.BlockHeight = static_cast<int>(lines.size()) * pixels + 15;
    const double room = height - layout.BlockHeight;
    // NapisBottom is the share of the free height left below the block, with 0 at the bottom: 576
    // rows, a 71-pixel block and 10 give 505 - 50.5 = 454.5, which rounds to 454 in the default
    // round-to-even mode.
    layout.Top = static_cast<int>(std::nearbyint(room - room * Settings.NapisBottom() / 100));
    layout.Left = width / 2 - layout.BlockWidth / 2;
    const TSubFontType type = Settings.FontType();
    // Other font types get Ramka 0, which still draws one black copy beneath the text.
    layout.Outline = type == ftTransparent || type == ftTranslucentXP ? static_cast<int>(Settings.EObwodka()) : 0;
    return layout;
}

void TSubtitleRenderer::Draw(QImage& frame, const QString& txt) const
{
    if (frame.isNull())
        return;
    const TSubtitleLayout layout = Layout(txt, frame.width(), frame.height());
    QPainter painter(&frame);
    // The style starts from the settings and carries between lines; only the first line falls back
    // to the default name and style, and the colour is never reset inside this loop.
    TSubtitleLineStyle style{Settings.FontName(), Settings.FontColor(), Settings.FontStyle()};
    QFont font = layout.Font;
    for (int i = 0; i < layout.Lines.size(); ++i) {
        const QString text =
            ParseLineTags(layout.Lines[i], i == 0 ? 1 : 2, style, Settings.FontName(), Settings.FontStyle());
        ApplyStyle(font, style.Style);
        painter.setFont(font);
        const int textWidth = TextWidth(font, text);
        const int x = layout.Left + (layout.BlockWidth - textWidth) / 2 + 1;
        // Line i starts FontHeight + 3 pixels below the one before, and the first starts at 1:
        // with FontHeight 28 the tops are Top + 1, Top + 31 and Top + 62.
        const int y = layout.Top + (i == 0 ? 1 : i * layout.FontHeight + 3 * i);
        DrawAATextDIVX(painter, x, y, layout.Outline, Qt::black, style.Color, style.FontName, text);
    }
}

void TSubtitleRenderer::DrawAATextDIVX(QPainter& painter, int DX, int DY, int Ramka, const QColor& RamkaColor,
                                       const QColor& TextColor, const QString& TextName, const QString& Text)
{
    QFont font = painter.font();
    font.setFamily(TextName);
    painter.setFont(font);
    // drawText takes a baseline, so adding the ascent turns DY into the top of the text.
    const int ascent = QFontMetrics(font).ascent();
    painter.setPen(Qt::black);
    for (int i = 0; i <= Ramka; ++i)
        for (int j = 0; j <= Ramka; ++j)
            painter.drawText(DX + i, DY + j + ascent, Text);
    painter.setPen(TextColor);
    // The text lies in the middle of the black copies: with Ramka 2 they cover offsets 0 to 2 and
    // the text sits at 1, leaving a black pixel on each side.
    painter.drawText(DX + Ramka / 2, DY + Ramka / 2 + ascent, Text);
}
