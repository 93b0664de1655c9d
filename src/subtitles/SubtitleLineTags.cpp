// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/SubtitleLineTags.h"

#include "subtitles/SubtitleSettings.h"

#include <array>
#include <optional>

namespace {

// Only ASCII 0-9, a-f and A-F count; isDigit alone would also pass the digits of other scripts.
std::optional<int> ReadHexByte(QStringView digits)
{
    int value = 0;
    for (QChar c : digits) {
        const int d = c.isDigit() && c.unicode() <= u'9'             ? c.unicode() - u'0'
                      : (c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - u'a' + 10
                                                                     : -1;
        if (d < 0)
            return std::nullopt;
        value = value * 16 + d;
    }
    return value;
}

// Six hexadecimal digits as three bytes in the order written.
std::optional<std::array<int, 3>> ReadHexTriple(QStringView digits)
{
    if (digits.size() != 6)
        return std::nullopt;
    std::array<int, 3> bytes{};
    for (int i = 0; i < 3; ++i) {
        // For example "FF8000" gives {255, 128, 0}.
        auto byte = ReadHexByte(digits.sliced(i * 2, 2));
        if (!byte)
            return std::nullopt;
        bytes[i] = *byte;
    }
    return bytes;
}

void ReplaceAll(QString& line, const char* tag, QChar with, Qt::CaseSensitivity cs)
{
    line.replace(QLatin1String(tag), QString(with), cs);
}

}  // namespace

QString ParseLineTags(QString line, int which, TSubtitleLineStyle& style, const QString& defaultName,
                      uint8_t defaultStyle)
{
    // Font name.
    const qsizetype fontTag = line.indexOf(QLatin1String("{F:"), 0, Qt::CaseInsensitive);
    if (fontTag >= 0) {
        // The name runs to the next "}"; without one the tag stays and the name is not changed,
        // not even to the default on the first line.
        const qsizetype close = line.indexOf(u'}', fontTag + 3);
        if (close >= 0) {
            style.FontName = line.sliced(fontTag + 3, close - fontTag - 3);
            line.remove(fontTag, close - fontTag + 1);
        }
    } else if (which == 1) {
        style.FontName = defaultName;
    }

    // Colour as blue, green, red.
    const qsizetype colorTag = line.indexOf(QLatin1String("{C:$"), 0, Qt::CaseInsensitive);
    // The tag is 11 characters with its digits in blue, green, red order, so "{C:$0000FF}" gives
    // red; bad digits leave the tag in place.
    if (colorTag >= 0 && colorTag + 11 <= line.size() && line[colorTag + 10] == u'}') {
        if (auto bgr = ReadHexTriple(QStringView(line).sliced(colorTag + 4, 6))) {
            style.Color = QColor((*bgr)[2], (*bgr)[1], (*bgr)[0]);
            line.remove(colorTag, 11);
        }
    }

    // HTML font colour as red, green, blue.
    const QLatin1String htmlFont("<FONT COLOR=\"#");
    const qsizetype htmlTag = line.indexOf(htmlFont, 0, Qt::CaseInsensitive);
    // The 14-character opening, six digits, a quote and ">" make 22 characters; only the first
    // such tag is read.
    if (htmlTag >= 0 && htmlTag + 22 <= line.size() && line[htmlTag + 20] == u'"' && line[htmlTag + 21] == u'>') {
        if (auto rgb = ReadHexTriple(QStringView(line).sliced(htmlTag + htmlFont.size(), 6))) {
            style.Color = QColor((*rgb)[0], (*rgb)[1], (*rgb)[2]);
            line.remove(htmlTag, 22);
        }
    }

    const qsizetype fontEnd = line.indexOf(QLatin1String("</FONT"), 0, Qt::CaseInsensitive);
    // Everything from the closing tag on is dropped, including any text after it.
    if (fontEnd >= 0)
        line.truncate(fontEnd);

    bool styled = false;
    // Italic.
    ReplaceAll(line, "<i>", u'/', Qt::CaseSensitive);
    line.remove(QLatin1String("</i>"), Qt::CaseSensitive);
    ReplaceAll(line, "{Y:I}", u'/', Qt::CaseInsensitive);
    ReplaceAll(line, "{Y I}", u'/', Qt::CaseInsensitive);
    ReplaceAll(line, "{Y: I}", u'/', Qt::CaseInsensitive);
    // Only a marker within the first four characters counts and only one is removed, so a later
    // "<i>" leaves a "/" in the text, and a written "/" there makes the line italic.
    const qsizetype slash = line.left(4).indexOf(u'/');
    if (slash >= 0) {
        line.remove(slash, 1);
        style.Style = fsItalic;
        styled = true;
    } else if (which == 1) {
        style.Style = defaultStyle;
    }

    // Bold, then underline; each replaces the style set before.
    const auto leadingTag = [&](std::initializer_list<const char*> tags, uint8_t tagStyle) {
        for (const char* tag : tags)
            ReplaceAll(line, tag, u'/', Qt::CaseInsensitive);
        // Any "/" at the start counts, whatever put it there: "{Y:I}{Y:B}text" becomes "text" and
        // ends bold only.
        if (line.startsWith(u'/')) {
            line.remove(0, 1);
            style.Style = tagStyle;
            styled = true;
        } else if (which == 1 && !styled) {
            style.Style = defaultStyle;
        }
    };
    leadingTag({"{Y:B}", "{Y: B}"}, fsBold);
    leadingTag({"{Y:U}"}, fsUnderline);
    return line;
}

namespace {

// The 1-based break position found for the line, before the tag check below.
int FindRawLineBreak(const QString& line)
{
    const int length = static_cast<int>(line.size());
    // Characters 10 to length - 6 (1-based).
    const QString middle = length >= 16 ? line.mid(9, length - 6 - 9 + 1) : QString();
    // Maps a middle index to the 1-based position just after a mark of that width: a comma at
    // middle index 0, which is character 10, gives 11.
    const auto after = [](qsizetype index, int width) { return static_cast<int>(10 + index + width); };

    // The ellipsis is tried first so that it is not split after its first full stop.
    if (const qsizetype ellipsis = middle.indexOf(QLatin1String("...")); ellipsis >= 0)
        return after(ellipsis, 3);
    if (const qsizetype comma = middle.indexOf(u','); comma >= 0)
        return after(comma, 1);
    const qsizetype stop = middle.indexOf(u'.');
    if (stop < 0) {
        const int third = length / 3;
        const QString rest = line.mid(std::max(third - 1, 0));
        if (rest.contains(u'{') || rest.contains(u'}'))
            return 0;
        // This is the position just after the first space from character third on: 30 characters
        // with a space at 15 give 16; without a space, indexOf's -1 gives third itself.
        return third + static_cast<int>(rest.indexOf(u' ') + 1);
    }
    return after(stop, 1);
}

}  // namespace

int FindLineBreak(const QString& line)
{
    const int p = FindRawLineBreak(line);
    // A break inside an HTML tag would burn the tag's halves into the picture as text.
    if (p >= 1) {
        const QString head = line.left(p - 1);
        // lastIndexOf gives -1 when the character is absent, so a head without "<" passes while
        // "abc <fo" is refused.
        if (head.lastIndexOf(u'<') > head.lastIndexOf(u'>'))
            return 0;
    }
    return p;
}
