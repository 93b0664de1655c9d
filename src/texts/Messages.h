// SPDX-License-Identifier: GPL-3.0-or-later
// The translatable message texts shown by the job core, with their built-in English texts.
#pragma once

#include <array>
#include <string>

constexpr int kMessageCount = 86;

// The messages by their place in the list (the key of the language files' [Messages] section); the
// places without a name hold no text.
enum TMessageId {
    msgTimeLeft = 0,
    msgFile = 1,
    msgAlreadyListed = 2,
    msgDvdDrive = 3,
    msgCannotConvert = 4,
    msgNoDvdTitles = 5,
    msgMessageCaption = 6,
    msgSelectDvdFolder = 7,
    msgDvdDevice = 8,
    msgNoDvdDevice = 9,
    msgSelectDvdIso = 14,
    msgJoinCopyNeedsH264 = 19,
    msgAddAudioNeedsOneVideo = 20,
    msgSourceDamaged = 21,  // after the file's name: "damaged between %1 and %2: %3 could not be read"
    msgSourceEnd = 22,      // %2 of msgSourceDamaged when the damage goes on to the end
    msgLastBuiltIn = 22,    // the last one with a built-in text
    msgAddSubtitle = 23,    // from here on supplied only by language files
    msgChangeSubtitle = 24,
    msgInfoLink = 25,
    // Refusals before a job runs, with built-in texts; "%1", "%2" ... stand for the values filled in
    // (FillIn). A join without encoding names the file and one of the reasons below.
    msgJoinCopyRefused = 26,
    msgJoinNoPicture = 27,
    msgJoinNotH264 = 28,
    msgJoinOtherSize = 29,
    msgJoinOtherProfile = 30,
    msgJoinOtherSound = 31,
    msgJoinUnreadable = 32,
    msgNoSoundForAudio = 33,
    msgExtractWrongName = 34,
    msgJoinOtherOrder = 35,
    msgJoinSoundDiffers = 36,
    msgFirstRefusal = msgJoinCopyRefused,
    // The job states and the questions a batch asks, with built-in texts.
    msgJobWaiting = 37,  // then converting, done, stopped, failed, interrupted in TJobState order
    msgJobFailedAsk = 43,
    msgGoOn = 44,
    msgStopBatch = 45,
    msgAlwaysGoOn = 46,
    msgFailedJobs = 47,
    msgOutputExists = 48,
    msgReplace = 49,
    msgKeepBoth = 50,
    msgSkip = 51,
    msgForAllTheRest = 52,
    msgJobListDamaged = 53,  // %1: the line
    msgJobListVersion = 54,  // %1: the version
    msgJobListUnreadable = 55,
    msgJobDoneDamaged = 56,  // the state of a done job whose source was damaged
    msgStopAndQuit = 57,     // closing the window while a job converts
    msgJobListFiles = 58,    // the file dialogs' filter name of job lists
    msgListTimeLeft = 59,    // the caption of the time left for all the jobs of a batch
    // The windows' own texts, with built-in texts; a language file without them keeps these.
    msgFirstWindowText = 60,
    msgCannotOpen = 60,    // %1: the file, %2: why (one of the two below)
    msgNotMediaFile = 61,  // why: not a media file
    msgFileMissing = 62,   // why: no such file
    msgCdImageItem = 63,   // the Add CD menu's image item
    msgNoCdDrive = 64,     // the CD menus without a drive
    msgMediaFilter = 65,   // the add-file dialog's filters: video and audio, video, audio
    msgVideoFilter = 66,
    msgAudioFilter = 67,
    msgAllFilesFilter = 68,
    msgSubtitleFilter = 69,
    msgCdImageFilter = 70,
    msgIsoFilter = 71,
    msgJpegFilter = 72,
    msgBitmapFilter = 73,
    msgNoBrowser = 74,           // %1: the help page
    msgLicence = 75,             // the about window: the program's licence
    msgFFmpegLicence = 76,       // %1: FFmpeg's version, %2: its licence
    msgSelectCdImage = 77,       // the CD image dialog's title
    msgBatchEndedTitle = 78,     // the notice when a batch ends: its title ...
    msgBatchEndedText = 79,      // ... and its text; %1: the jobs done, %2: the jobs that failed
    msgFitSizeTooSmall = 80,     // %1: the file, %2: the target's size, %3: the length, %4: the smallest size
    msgOwnTargetsDamaged = 81,   // %1: the file of the user's own targets, %2: what is wrong
    msgLoudnessUnmeasured = 82,  // %1: the file
    msgSaveTargetTitle = 83,
    msgSaveTargetName = 84,
    msgSaveTargetBuiltIn = 85,  // %1: the name
};

class TMessages {
public:
    TMessages() { Reset(); }
    // The messages up to msgLastBuiltIn and from the refusals on get their built-in texts back; the
    // others keep what they hold.
    void Reset();
    static const char* BuiltIn(int index);

    std::string& operator[](int index) { return texts_.at(static_cast<size_t>(index)); }
    const std::string& operator[](int index) const { return texts_.at(static_cast<size_t>(index)); }

private:
    std::array<std::string, kMessageCount> texts_;
};
