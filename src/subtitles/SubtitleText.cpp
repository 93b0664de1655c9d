// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/SubtitleText.h"

#include <QStringDecoder>

namespace {

bool StartsWith(const QByteArray& data, std::initializer_list<unsigned char> mark)
{
    // Shorter data cannot start with the mark, and this check keeps data[i] in bounds.
    if (data.size() < static_cast<qsizetype>(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char byte : mark)
        if (static_cast<unsigned char>(data[i++]) != byte)
            return false;
    return true;
}

QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

}  // namespace

QString DecodeSubtitleText(const QByteArray& data, const QByteArray& legacyCodePage)
{
    const QByteArrayView bytes(data);
    if (StartsWith(data, {0xEF, 0xBB, 0xBF}))
        return Decode(QStringConverter::Utf8, bytes.sliced(3));
    if (StartsWith(data, {0xFF, 0xFE}))
        return Decode(QStringConverter::Utf16LE, bytes.sliced(2));
    if (StartsWith(data, {0xFE, 0xFF}))
        return Decode(QStringConverter::Utf16BE, bytes.sliced(2));

    // Without a mark a UTF-8 decode is tried first; hasError reports any invalid sequence, and
    // plain ASCII is valid UTF-8, so only non-UTF-8 bytes reach the legacy code page.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;

    // An unknown code page name gives an invalid decoder; Latin-1 then maps each byte to one
    // character, so the bytes are still turned into text.
    QStringDecoder legacy(legacyCodePage.constData(), QStringConverter::Flag::Stateless);
    if (!legacy.isValid())
        return Decode(QStringConverter::Latin1, bytes);
    return legacy(bytes);
}

QStringList SplitSubtitleLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            // Each break closes the line before it, so "a\r\nb\n\nc\r" gives "a", "b", "" and "c";
            // a CR LF pair counts as one break.
            lines.append(text.sliced(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.sliced(start));
    return lines;
}
