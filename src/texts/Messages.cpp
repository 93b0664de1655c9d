// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/Messages.h"

namespace {
const char* const kBuiltIn[kMessageCount] = {
    "Time Left:",
    "File",
    "allready exists in Convert List!",
    "DVD Drive",
    "Cannot do convert, error:",
    "No DVD title(s) found. Maybe not a valid DVD.",
    "Message",
    "Select DVD Folder",
    "DVD Device",
    "No DVD Device found",
    "",
    "",
    "",
    "",
    "Select DVD ISO File",
    "",
    "",
    "",
    "",
    "Connect without decoding can only files encoded h264 codec",
    "Aby połączyć plik Video z plikiem dźwiekowym dodaj do listy maksymalnie 1 plik Video i plik(i) z dźwiekiem",
    "",
    "",
    "",
    "",
    "",  // msgAddSubtitle to msgInfoLink: supplied only by language files
};
}  // namespace

const char* TMessages::BuiltIn(int index)
{
    return index >= 0 && index < kMessageCount ? kBuiltIn[index] : "";
}

void TMessages::Reset()
{
    for (int i = 0; i <= msgLastBuiltIn; ++i)
        texts_[static_cast<size_t>(i)] = kBuiltIn[i];
}
