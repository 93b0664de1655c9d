// SPDX-License-Identifier: GPL-3.0-or-later
// An output file is written under a name of its own beside the final one, "<final name>.movelta-part",
// and renamed to the final name when its conversion ends well (also when the user stopped it: the
// shorter file is valid). A conversion that fails removes the part; one that is killed (a crash, a
// kill signal, power loss) leaves only the part, never a broken file under the final name, and the
// next run of the same job writes the same part anew.
#pragma once

#include <string>

class TOutputPartFile {
public:
    static constexpr const char* Suffix = ".movelta-part";

    // Whether an output name is written through a part: a plain file that does not exist yet or is a
    // regular file (never a device, a pipe or a URL of another protocol).
    static bool Applies(const std::string& finalName);

    TOutputPartFile() = default;
    TOutputPartFile(const TOutputPartFile&) = delete;
    TOutputPartFile& operator=(const TOutputPartFile&) = delete;
    // Removes the part unless it was finished.
    ~TOutputPartFile();

    // Writes to finalName go to the part from now on; the name to open.
    const std::string& Begin(const std::string& finalName);
    // Renames the part to the final name, replacing a file of that name. Returns 0 or a negative
    // error number (the part is then left to the destructor).
    int Finish();
    bool Active() const { return !FPart.empty(); }

private:
    std::string FPart, FFinal;
};
