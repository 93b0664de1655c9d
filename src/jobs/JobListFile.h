// SPDX-License-Identifier: GPL-3.0-or-later
// The saved job list: one JSON object per line, a job per line, each with the format's version. Every job
// keeps its source, target, edits (with the working profile's values the edit windows set), subtitle
// link, output name, check box, state, why it failed and where its source was damaged; a DVD title job
// its title, chapters and streams, an audio-CD job its drive and track times. The desktop program keeps the list in the user's data folder;
// "Save job list...", "Open job list..." and movelta-cli run read and write the same format.
//
// Writing goes to a temporary file beside the list that is then renamed over it, so a crash leaves the
// old list or the new one, never half of one. Reading takes a whole file or nothing: a line that is no
// JSON object of this format, or one of another version, refuses the file, and the list in memory and
// the saved file stay as they were.
#pragma once

#include "jobs/JobRecord.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

class TJobList;
class TMessages;

constexpr int kJobListVersion = 1;

// The working profile's values that the edit windows change.
struct TSavedProfile {
    int32_t SampleRate = 0;
    int32_t AudioEncoder = 0;
    double AudioBitrate = 0;
    int32_t VideoEncoder = 0;
    int32_t VideoBitrate = 0;
    int32_t Format = 0;
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    int32_t FrameRate = 0;
    // The edit windows' choices kept in the profile's options: the constant quality (-1: the bit rate
    // rules) and the loudness target in LUFS (0: none). Lines without them keep the target's own.
    std::optional<int32_t> Quality;
    std::optional<int32_t> Loudness;
    bool operator==(const TSavedProfile&) const = default;
};

// The disc fields of a DVD title's line and of an audio-CD track's.
struct TJobLineDvd {
    std::string Path;
    int32_t Title = 0, FromChapter = 0, ToChapter = 0, Audio = 0, Subtitle = 0;
    int64_t LengthMs = 0;
    bool operator==(const TJobLineDvd&) const = default;
};
struct TJobLineCd {
    std::string Drive;
    int64_t StartUs = 0, EndUs = 0;
    bool operator==(const TJobLineCd&) const = default;
};

// What a job's line says, as values: two jobs with equal fields have the same line.
struct TJobLineFields {
    std::string Source, Target, Output;
    bool Checked = true;
    TJobState State = TJobState::Waiting;
    std::string Reason;
    std::string Notice;
    std::string SubtitleFile;
    bool SubtitleOn = false;
    int32_t AudioStream = 0;
    int32_t AudioChannels = -1;
    bool AudioDisabled = false;
    bool AdjustVolume = false;
    int32_t Volume = 255;
    bool VideoDisabled = false;
    TVideoEdit Video;
    std::optional<TSavedProfile> Profile;
    std::optional<TJobLineDvd> Dvd;
    std::optional<TJobLineCd> Cd;
    bool operator==(const TJobLineFields&) const = default;
};

// One job as the file holds it. Job carries the source (FileName), the target (ConvertTo), the output
// (Opcje.OutputFile), the edits, the subtitle link and the state; the rest of it is filled when the job
// is added again.
struct TSavedJob {
    TOneFile Job;
    bool Checked = true;
    int32_t AudioChannels = -1;  // the audio dialog's channel choice of the chosen stream; -1 when none
    std::optional<TSavedProfile> Profile;
    std::string Line;  // the line as the file holds it
};

// Why a file was refused.
class TJobListFileError : public std::runtime_error {
public:
    enum TKind { Unreadable, Damaged, OtherVersion };
    TJobListFileError(TKind kind, int line, int version, const std::string& detail);
    TKind Kind;
    int Line;     // the first line that was refused (from 1); 0 when the file could not be read
    int Version;  // OtherVersion: the version the file names
};

// The job's line (without its line break), and what it says.
std::string JobListLine(const TOneFile& job, bool checked);
TJobLineFields JobLineFields(const TOneFile& job, bool checked);
std::string JobListLine(const TJobLineFields& fields);
// Every job of the list, a line each.
std::string JobListText(const TJobList& list);
// Writes text to path through a temporary file renamed over it; the folder is made when missing.
// Throws std::runtime_error naming the file when it cannot be written.
void WriteJobListFile(const std::string& path, const std::string& text);

// The jobs of a file's text. A job that was converting comes back interrupted and checked.
// Throws TJobListFileError.
std::vector<TSavedJob> ParseJobList(const std::string& text);
std::vector<TSavedJob> ReadJobListFile(const std::string& path);
// The message that says why the file was refused, in the interface language.
std::string JobListErrorText(const TJobListFileError& error, const TMessages& messages, const std::string& path);

// Adds the saved jobs to the list (after the jobs it holds), each probed again, without any dialog. A DVD
// title or an audio-CD track is read again from its disc (device, folder or image): a disc that cannot be
// read, or that holds no such title or track (a title of another length, a track at other times: another
// disc), leaves the job out. Returns what could not be restored, a line each (a source that cannot be
// read, a target that does not exist any more); those jobs are left out. rows, when given, gets the row of each saved job (-1 for
// one left out).
std::vector<std::string> RestoreJobs(TJobList& list, const std::vector<TSavedJob>& jobs,
                                     std::vector<int>* rows = nullptr);

// The job list kept in one file: restored at start, written again whenever it changed.
class TJobListStore {
public:
    explicit TJobListStore(std::string path) : FPath(std::move(path)) {}
    const std::string& Path() const { return FPath; }
    // Adds the saved jobs to the list. A file that is refused is moved aside (its name + ".refused") so
    // that the next save does not replace it, and the message says why; problems of single jobs are
    // returned as RestoreJobs returns them. No file: nothing to restore.
    std::vector<std::string> Restore(TJobList& list, const TMessages& messages);
    // Writes the list when its text differs from what this store last read or wrote; true when written.
    // A job whose line says the same as the last time keeps the line made then: a list of thousands
    // of jobs costs little to look at again when a few of them changed.
    bool SaveIfChanged(const TJobList& list);

private:
    struct TKnownLine {
        TJobLineFields Fields;
        std::string Line;
    };
    std::string TextOf(const TJobList& list);

    std::string FPath;
    std::optional<std::string> FLastText;
    std::unordered_map<const TOneFile*, TKnownLine> FLines;  // by job, the lines last made
};
