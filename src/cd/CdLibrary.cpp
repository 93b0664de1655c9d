// SPDX-License-Identifier: GPL-3.0-or-later
#include "cd/CdLibrary.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>

#include <stdlib.h>
#include <unistd.h>

void TCdHandleDeleter::operator()(CdIo_t* cd) const
{
    cdio_destroy(cd);
}

void SilenceCdLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler([](cdio_log_level_t, const char*) {}); });
}

namespace {

// libcdio looks for the data files that a .toc names relative to the current folder, not to the .toc's
// own folder. A copy of the .toc with those names made absolute is opened instead (libcdio reads it while
// opening and opens the data files then); "" when the text needs no change or cannot be rewritten.
std::string TocWithAbsoluteFiles(const std::string& toc)
{
    std::ifstream in(toc, std::ios::binary);
    if (!in)
        return "";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::filesystem::path folder = std::filesystem::absolute(toc).parent_path();
    static const std::regex fileName(R"re(((?:AUDIO|DATA)?FILE\s+)"([^"/\\][^"\\]*)")re");
    std::string rewritten = std::regex_replace(text, fileName, "$1\"" + folder.string() + "/$2\"");
    if (rewritten == text)
        return "";
    char name[] = "/tmp/movelta-toc-XXXXXX.toc";
    int fd = mkstemps(name, 4);
    if (fd < 0)
        return "";
    bool ok = write(fd, rewritten.data(), rewritten.size()) == ssize_t(rewritten.size());
    close(fd);
    if (!ok) {
        unlink(name);
        return "";
    }
    return name;
}

}  // namespace

TCdHandle OpenCd(const std::string& drive)
{
    SilenceCdLibraryLog();
    if (std::filesystem::path(drive).extension() == ".toc") {
        std::string copy = TocWithAbsoluteFiles(drive);
        if (!copy.empty()) {
            TCdHandle cd(cdio_open(copy.c_str(), DRIVER_UNKNOWN));
            unlink(copy.c_str());
            return cd;
        }
    }
    return TCdHandle(cdio_open(drive.c_str(), DRIVER_UNKNOWN));
}
