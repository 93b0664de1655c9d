// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/IniFile.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// Compares with only ASCII letters folded to lower case; bytes above 127 must match exactly, so
// the locale plays no part. Strings of different length never match.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

// Strips spaces, tabs and carriage returns from both ends; with the file read in binary mode,
// getline leaves the '\r' of CRLF line ends, and this drops it so such files read like LF ones.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

}  // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName))
{
    std::ifstream in(FFileName, std::ios::binary);
    // A missing or unopenable file leaves no sections, so every Read returns its default.
    if (!in)
        return;
    std::string line;
    // Key lines before the first header have no section and are skipped.
    Section* current = nullptr;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        // Lines starting with ';' after trimming are comments; they are not kept, so UpdateFile
        // drops them.
        if (t.empty() || t[0] == ';')
            continue;
        // "[ Video ]" opens section "Video"; a repeated header, in any case, continues the earlier
        // section rather than making a second one.
        if (t.front() == '[' && t.back() == ']') {
            std::string name = Trim(t.substr(1, t.size() - 2));
            current = &FindOrAdd(name);
            continue;
        }
        size_t eq = t.find('=');
        // Lines without '=' are dropped. The split is at the first '=', so "a=b=c" gives key "a"
        // and value "b=c".
        if (!current || eq == std::string::npos)
            continue;
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        bool known = false;
        for (const auto& kv : current->Values)
            if (SameText(kv.first, key))
                known = true;  // the first occurrence wins
        if (!known)
            current->Values.emplace_back(key, value);
    }
}

const TIniFile::Section* TIniFile::Find(const std::string& Section) const
{
    for (const auto& s : FSections)
        if (SameText(s.Name, Section))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::Find(const std::string& Section)
{
    return const_cast<TIniFile::Section*>(std::as_const(*this).Find(Section));
}

TIniFile::Section& TIniFile::FindOrAdd(const std::string& Section)
{
    // An existing section is returned whatever the case of its stored name; a new one keeps the
    // text as given and is appended last, so UpdateFile writes it after all others.
    if (auto* s = Find(Section))
        return *s;
    // push_back may move every section, so a pointer from Find or FindOrAdd is good only until the
    // next section is added.
    FSections.push_back({Section, {}});
    return FSections.back();
}

const std::string* TIniFile::FindValue(const std::string& Section, const std::string& Key) const
{
    const auto* s = Find(Section);
    if (!s)
        return nullptr;
    for (const auto& kv : s->Values)
        if (SameText(kv.first, Key))
            return &kv.second;
    return nullptr;
}

bool TIniFile::SectionExists(const std::string& Section) const
{
    return Find(Section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Key) const
{
    return FindValue(Section, Key) != nullptr;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const
{
    const std::string* v = FindValue(Section, Key);
    return v ? *v : Default;
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Key, int Default) const
{
    const std::string* v = FindValue(Section, Key);
    // An empty value counts as missing.
    if (!v || v->empty())
        return Default;
    int result = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), result);
    // The whole value must be a decimal int: "12abc", "+5" and out-of-range numbers all give
    // Default.
    return ec == std::errc() && end == v->data() + v->size() ? result : Default;
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Key, bool Default) const
{
    // Any integer other than 0 is true, so "2" or "-1" read as true; text such as "true" is no
    // number and gives Default.
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& Section, const std::string& Key, double Default) const
{
    const std::string* v = FindValue(Section, Key);
    if (!v || v->empty())
        return Default;
    double result = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), result);
    // from_chars reads a point whatever the locale; "1,5" stops at the comma and so gives Default.
    return ec == std::errc() && end == v->data() + v->size() ? result : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value)
{
    // Checked before FindOrAdd, so a rejected value creates no section and changes nothing.
    if (Value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("An INI value cannot hold a line break: " + Key);
    auto& s = FindOrAdd(Section);
    // An existing key keeps its position and stored spelling; only the value changes.
    for (auto& kv : s.Values)
        if (SameText(kv.first, Key)) {
            kv.second = Value;
            return;
        }
    s.Values.emplace_back(Key, Value);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int Value)
{
    WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Key, bool Value)
{
    WriteString(Section, Key, Value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& Section, const std::string& Key, double Value)
{
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same double. On
    // failure end becomes buf and an empty value is stored, which ReadFloat treats as missing.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value);
    WriteString(Section, Key, std::string(buf, ec == std::errc() ? end : buf));
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Key)
{
    auto* s = Find(Section);
    if (!s)
        return;
    // Removes every entry matching Key in any case.
    std::erase_if(s->Values, [&](const auto& kv) { return SameText(kv.first, Key); });
}

void TIniFile::EraseSection(const std::string& Section)
{
    // Removes every section of that name in any case; the constructor and FindOrAdd keep at most
    // one.
    std::erase_if(FSections, [&](const TIniFile::Section& s) { return SameText(s.Name, Section); });
}

void TIniFile::UpdateFile() const
{
    // The text is built fully before the file is opened, which truncates it. Sections are
    // separated by a blank line.
    std::ostringstream out;
    for (size_t i = 0; i < FSections.size(); ++i) {
        if (i > 0)
            out << '\n';
        out << '[' << FSections[i].Name << "]\n";
        for (const auto& kv : FSections[i].Values)
            out << kv.first << '=' << kv.second << '\n';
    }
    std::ofstream file(FFileName, std::ios::binary | std::ios::trunc);
    // Flushing before the check makes a write error show here rather than in the stream's
    // destructor, where it would go unreported.
    if (!(file << out.str()) || !file.flush())
        throw std::runtime_error("Cannot write " + FFileName);
}
