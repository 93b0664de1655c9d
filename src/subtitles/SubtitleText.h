// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the bytes of a subtitle file into text lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The code page a subtitle file without a byte-order mark is read in when it is not valid UTF-8:
// the Central European page that the subtitle font's default character set points to.
inline constexpr const char* DefaultSubtitleCodePage = "windows-1250";

// Decodes file content. A byte-order mark decides (UTF-8, UTF-16 little or big endian) and is dropped;
// without one, valid UTF-8 is read as UTF-8 and anything else in legacyCodePage (an ICU/IANA
// code page name; Latin-1 when the name is unknown).
QString DecodeSubtitleText(const QByteArray& data, const QByteArray& legacyCodePage = DefaultSubtitleCodePage);

// Splits text into lines. A line ends at CR, LF or CR LF; a break at the very end adds no empty line.
QStringList SplitSubtitleLines(const QString& text);
