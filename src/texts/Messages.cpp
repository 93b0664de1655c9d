// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/Messages.h"

namespace {
// Indexed by TMessageId, which is also the key in a language file's [Messages] section, so the
// entries must stay in that order, one per place; adding or removing one shifts every later
// message. The empty entries are the places without a name and the three messages only language
// files supply. Texts with "%1", "%2" are filled in by FillIn, not by printf.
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
    "To add sound to a video, put at most one video file and the audio file(s) in the list",
    "damaged between %1 and %2: %3 could not be read",
    "the end",
    "",
    "",
    "",  // msgAddSubtitle to msgInfoLink: supplied only by language files
    "Cannot join \"%1\" without encoding: %2. Choose \"Join with encoding\" to join these files.",
    "it has no picture",
    "its picture is %1, not H.264",
    "its picture is %1, that of \"%2\" is %3",
    "its H.264 profile is %1, that of \"%2\" is %3",
    "its sound is %1, that of \"%2\" is %3",
    "it cannot be read",
    "\"%1\" has no sound: it cannot be converted to %2.",
    "Cannot extract the sound of \"%1\" into \"%2\": that kind of file cannot hold %3 sound. Name it %4.",
    "its picture and sound are stored in another order than in \"%1\"",
    "only one of it and \"%1\" has sound",
    "waiting",
    "converting",
    "done",
    "stopped",
    "failed",
    "interrupted",
    "The conversion failed:",
    "Go on with the next checked job",
    "Stop the batch",
    "Always go on",
    "These jobs failed:",
    "The output file already exists:",
    "Replace",
    "Keep both",
    "Skip",
    "For all the rest of this batch",
    "The job list file is damaged and was not read (line %1):",
    "The job list file was written in another format version (%1) and was not read:",
    "The job list file cannot be read:",
    "done, source damaged",
    "A conversion is running. Stop it and quit? The part converted so far is kept.",
    "Job lists",
    "All jobs:",
    "Cannot open %1: %2",
    "it is not a media file that can be read, or it is damaged",
    "the file does not exist",
    "CD image (.cue, .toc)...",
    "No CD drive found",
    "Video/Audio Files",
    "Video Files",
    "Audio Files",
    "All Files",
    "Subtitle Files",
    "CD Images",
    "ISO File",
    "JPEG Image File",
    "Bitmaps",
    "No web browser could be started. The help is on the page %1",
    "Movelta is free software: you may share and change it under the GNU General Public License, version 3 or "
    "later.",
    "Converting and playing are done by FFmpeg %1, used under the %2.",
    "Select CD image",
    "Conversions finished",
    "%1 done, %2 failed",
    "\"%1\" is too long to fit %2 at a watchable picture (%3 long); the smallest size that works is %4.",
    "Your own targets in \"%1\" cannot be read (%2); only the built-in targets are offered.",
    "The loudness of the sound of \"%1\" could not be measured; nothing was converted.",
    "Save as my target",
    "Name of the target:",
    "\"%1\" is the name of a built-in target; choose another name.",
};
}  // namespace

// Static, so the English text can be had without a TMessages object.
const char* TMessages::BuiltIn(int index)
{
    // An index outside the list gives an empty text rather than reading past the array:
    // BuiltIn(-1) and BuiltIn(86) both return "".
    return index >= 0 && index < kMessageCount ? kBuiltIn[index] : "";
}

void TMessages::Reset()
{
    // Places 23 to 25 (msgAddSubtitle to msgInfoLink) are skipped, so texts a language file put
    // there survive a Reset; right after construction they are empty strings. Every other place,
    // the empty ones included, gets its built-in text copied into its std::string.
    for (int i = 0; i < kMessageCount; ++i)
        if (i <= msgLastBuiltIn || i >= msgFirstRefusal)
            texts_[static_cast<size_t>(i)] = kBuiltIn[i];
}
