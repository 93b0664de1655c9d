// SPDX-License-Identifier: GPL-3.0-or-later
// Readable failure messages for Qt values.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <ostream>

// Print overloads used in gtest failure messages. Strings are quoted so that empty or space-padded
// values stay visible.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{' << l.join("\", \"").prepend('"').append('"').toStdString() << '}';
}
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << c.name().toStdString();
}
