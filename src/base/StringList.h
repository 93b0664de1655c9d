// SPDX-License-Identifier: GPL-3.0-or-later
// An ordered list of text lines with name=value access, the shape every option list of the
// engine and the profiles uses: "name=value" lines where the name is the text before the first "=".
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}
    explicit TStringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    int Count() const { return int(lines_.size()); }
    bool Empty() const { return lines_.empty(); }
    const std::string& operator[](int index) const { return lines_.at(size_t(index)); }
    std::string& operator[](int index) { return lines_.at(size_t(index)); }
    const std::vector<std::string>& Lines() const { return lines_; }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }

    void Add(std::string line) { lines_.push_back(std::move(line)); }
    // Inserts before position index (0..Count()).
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear() { lines_.clear(); }

    // Position of the line equal to text, or -1.
    int IndexOf(const std::string& text) const;
    // Position of the first line whose name is exactly name, or -1. Lines without "=" have no name.
    int IndexOfName(const std::string& name) const;
    // The name (text before the first "=") of a line; empty when the line has no "=".
    std::string Name(int index) const;
    // The text after the first "=" of a line; empty when the line has no "=".
    std::string ValueFromIndex(int index) const;
    // The value of the first line named name; empty when there is none.
    std::string Value(const std::string& name) const;
    // Replaces the value of the first line named name, or appends "name=value" when there is none;
    // an empty value removes the line instead.
    void SetValue(const std::string& name, const std::string& value);

    // All lines as one comma-separated text; a line that is empty, or holds a comma, a quote, a
    // blank or a control character, is enclosed in double quotes (inner quotes doubled).
    std::string CommaText() const;
    // Replaces the lines by those of a comma-separated text as CommaText writes it. Unquoted
    // items also end at a blank.
    void SetCommaText(const std::string& text);

    friend bool operator==(const TStringList&, const TStringList&) = default;

private:
    std::vector<std::string> lines_;
};
