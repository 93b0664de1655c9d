// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/StringList.h"

#include <stdexcept>

namespace {

bool IsBlank(char c)
{
    // Each byte up to the space counts as blank, so all control characters do too. The unsigned
    // cast keeps UTF-8 bytes from 0x80 up from counting as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

bool NeedsQuotes(const std::string& s)
{
    // An empty line is quoted so that it survives the round trip: SetCommaText reads "" back as
    // one empty item.
    if (s.empty())
        return true;
    for (char c : s)
        if (IsBlank(c) || c == '"' || c == ',')
            return true;
    return false;
}

}  // namespace

void TStringList::Insert(int index, std::string line)
{
    // An index equal to Count() appends the line.
    if (index < 0 || index > Count())
        throw std::out_of_range("List index out of bounds");
    lines_.insert(lines_.begin() + index, std::move(line));
}

void TStringList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds");
    lines_.erase(lines_.begin() + index);
}

int TStringList::IndexOf(const std::string& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (lines_[size_t(i)] == text)
            return i;
    return -1;
}

int TStringList::IndexOfName(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = lines_[size_t(i)];
        size_t eq = line.find('=');
        // The whole text before the first "=" must equal name. So "ab=1" does not match the name
        // "a", and "=x" matches only the empty name.
        if (eq != std::string::npos && line.compare(0, eq, name) == 0)
            return i;
    }
    return -1;
}

std::string TStringList::Name(int index) const
{
    const std::string& line = (*this)[index];
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const
{
    const std::string& line = (*this)[index];
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TStringList::Value(const std::string& name) const
{
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(const std::string& name, const std::string& value)
{
    int i = IndexOfName(name);
    // An empty value never gets stored. It removes an existing line, or changes nothing when there
    // is no such line.
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
    } else if (i < 0) {
        Add(name + "=" + value);
    } else {
        lines_[size_t(i)] = name + "=" + value;
    }
}

std::string TStringList::CommaText() const
{
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = lines_[size_t(i)];
        if (i > 0)
            out += ',';
        // Example: the lines a b and x give "a b",x.
        if (!NeedsQuotes(s)) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            // Each inner quote is doubled, so a"b becomes "a""b".
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

void TStringList::SetCommaText(const std::string& text)
{
    lines_.clear();
    size_t p = 0;
    const size_t n = text.size();
    // Empty or all-blank text leaves the list empty.
    while (p < n && IsBlank(text[p]))
        ++p;
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    // A doubled quote inside a quoted item stands for one quote. A single quote
                    // closes the item. When the closing quote is missing, the item runs to the end
                    // of the text.
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            // An unquoted item stops at a comma or a blank. So "a b" yields two items, and "a,,b"
            // yields a, an empty item, and b, because the loop stops at the second comma at once.
            while (p < n && text[p] != ',' && !IsBlank(text[p]))
                item += text[p++];
        }
        lines_.push_back(std::move(item));
        while (p < n && IsBlank(text[p]))
            ++p;
        // Text after a closing quote that is neither a blank nor a comma starts a new item, so
        // "a"b yields a and b.
        if (p < n && text[p] == ',') {
            ++p;
            // A trailing comma stands for one more, empty, item.
            while (p < n && IsBlank(text[p]))
                ++p;
            if (p == n)
                lines_.emplace_back();
        }
    }
}
