// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/LangFile.h"

#include <QFile>
#include <QStringDecoder>

TLangFile::TLangFile(const QString& fileName)
{
    QFile file(fileName);
    // An unreadable file leaves the default state, so Ok() stays false and every lookup finds
    // nothing.
    if (!file.open(QIODevice::ReadOnly))
        return;
    *this = FromBytes(file.readAll());
}

TLangFile TLangFile::FromBytes(const QByteArray& bytes)
{
    TLangFile lang;
    QString text;
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);  // the mark itself is dropped
        text = decoder.decode(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
    }
    lang.Parse(text);
    // Set once decoding is done, whatever the text held: an empty or section-less file still
    // counts as read.
    lang.FOk = true;
    return lang;
}

void TLangFile::Parse(const QString& text)
{
    // Null until the first header. It points into FSections, which only changes at a header line,
    // and that line resets the pointer right after its insert.
    QHash<QString, QString>* section = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // A repeated header reopens the same section; "[ Messages ]" becomes "messages".
            section = &FSections[trimmed.mid(1, trimmed.size() - 2).trimmed().toLower()];
            continue;
        }
        qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines before the first header, lines without "=" (index -1) and lines starting with "="
        // (index 0) are skipped.
        if (!section || eq <= 0)
            continue;
        QString key = line.left(eq).trimmed().toLower();
        // The first value of a key wins and later duplicates are ignored; only the key is trimmed,
        // the value keeps its spaces.
        if (!section->contains(key))
            section->insert(key, line.mid(eq + 1));
    }
}

bool TLangFile::SectionExists(const QString& section) const
{
    return FSections.contains(section.toLower());
}

std::optional<QString> TLangFile::Value(const QString& section, const QString& key) const
{
    auto s = FSections.constFind(section.toLower());
    if (s == FSections.constEnd())
        return std::nullopt;
    auto v = s->constFind(key.toLower());
    if (v == s->constEnd())
        return std::nullopt;
    return *v;
}

QString LangLineBreaks(QString value)
{
    return value.replace(QLatin1Char('|'), QLatin1Char('\n'));
}
