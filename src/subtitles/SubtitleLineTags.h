// SPDX-License-Identifier: GPL-3.0-or-later
// Inline style tags of one subtitle display line, and where a too-long line is split.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

// The drawing style that tags change; it carries over from one display line to the next.
struct TSubtitleLineStyle {
    QString FontName;   // text font name
    QColor Color;       // text colour
    uint8_t Style = 0;  // TSubFontStyle bits
};

// Reads and removes the style tags of one display line (which = 1 for the first line, 2 for the
// others) and updates style: "{F:name}" font name; "{C:$BBGGRR}" and <FONT COLOR="#RRGGBB"> colour;
// "</FONT" cuts the line; "<i>", "{Y:I}", "{Y I}", "{Y: I}" italic; "{Y:B}", "{Y: B}" bold; "{Y:U}"
// underline. On the first line, untagged name and style fall back to the subtitle font's
// (defaultName, defaultStyle). A malformed tag stays in the line.
QString ParseLineTags(QString line, int which, TSubtitleLineStyle& style, const QString& defaultName,
                      uint8_t defaultStyle);

// 1-based position at which a too-long line is split (the character there begins the new line), or
// 0 when it is not to be split: after an ellipsis, a comma or a full stop in the middle part of the
// line, else after the first space from a third of the line on.
int FindLineBreak(const QString& line);
