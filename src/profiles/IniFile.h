// SPDX-License-Identifier: GPL-3.0-or-later
// A small INI file: "[Section]" headers and "Key=Value" lines, sections and keys matched without
// regard to ASCII case. The file is read when the object is made and written by UpdateFile;
// edits stay in memory until then. Typed access: text, integer, flag ("1"/"0") and real (written
// with a point, shortest text that reads back to the same number). A missing or unreadable value
// returns the given default.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TIniFile {
public:
    // Reads FileName if it exists; a missing file is an empty INI.
    explicit TIniFile(std::string FileName);
    const std::string& FileName() const { return FFileName; }

    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Key) const;

    std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
    int ReadInteger(const std::string& Section, const std::string& Key, int Default) const;
    bool ReadBool(const std::string& Section, const std::string& Key, bool Default) const;
    double ReadFloat(const std::string& Section, const std::string& Key, double Default) const;

    // Values holding line breaks are rejected with std::invalid_argument (the file could not hold them).
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Key, int Value);
    void WriteBool(const std::string& Section, const std::string& Key, bool Value);
    void WriteFloat(const std::string& Section, const std::string& Key, double Value);

    void DeleteKey(const std::string& Section, const std::string& Key);
    void EraseSection(const std::string& Section);

    // Writes the whole content to FileName; throws std::runtime_error when the file cannot be written.
    void UpdateFile() const;

private:
    struct Section {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Values;
    };
    const Section* Find(const std::string& Section) const;
    Section* Find(const std::string& Section);
    Section& FindOrAdd(const std::string& Section);
    const std::string* FindValue(const std::string& Section, const std::string& Key) const;

    std::string FFileName;
    std::vector<Section> FSections;
};
