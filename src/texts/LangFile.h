// SPDX-License-Identifier: GPL-3.0-or-later
// A language file: INI sections and "key=value" lines, read once. The text is decoded by its byte-order
// mark (UTF-8, UTF-16 little or big endian); without one it is read as UTF-8, and as Latin-1 when it is
// not valid UTF-8. Sections and keys are matched without regard to case.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

class TLangFile {
public:
    TLangFile() = default;
    // Reads the file; Ok() is false when it cannot be read.
    explicit TLangFile(const QString& fileName);
    static TLangFile FromBytes(const QByteArray& bytes);

    bool Ok() const { return FOk; }
    bool SectionExists(const QString& section) const;
    // The value, or nothing when the key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;

private:
    void Parse(const QString& text);
    bool FOk = false;
    QHash<QString, QHash<QString, QString>> FSections;  // lower-case section -> lower-case key -> value
};

// "|" stands for a line break in language-file values.
QString LangLineBreaks(QString value);
