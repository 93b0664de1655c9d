// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobListFile.h"

#include "cd/CdDisc.h"
#include "jobs/DvdTitleJob.h"
#include "jobs/JobList.h"
#include "profiles/AVProfile.h"
#include "profiles/ExtraTargets.h"
#include "texts/Messages.h"
#include "texts/TextFormats.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A DVD title read again whose length differs by more than this is another disc's (the same disc gives
// the same whole seconds of its chapters).
constexpr int64_t kSameLengthMs = 500;

// Builds the "video" member of a line from the saved fields. The disabled flag comes from the
// fields themselves, not from the edit. The int flags hflip, vflip and trim on are written as JSON
// booleans. ParseJob reads these same keys back, so a key renamed here must be renamed there too.
json VideoEditJson(const TJobLineFields& fields)
{
    const TVideoEdit& e = fields.Video;
    return {{"disabled", fields.VideoDisabled},
            {"norm", e.Norm},
            {"frame_size", e.FrameSize},
            {"frame_rate", e.FrameRate},
            {"aspect_ratio", e.AspectRatio},
            {"bitrate_tolerance", e.BitrateTolerance},
            {"hflip", e.HFlip != 0},
            {"vflip", e.VFlip != 0},
            {"crop", {{"left", e.CropLeft}, {"right", e.CropRight}, {"top", e.CropTop}, {"bottom", e.CropBottom}}},
            {"trim",
             {{"on", e.Trim != 0},
              {"start_ms", e.TrimStart},
              {"stop_ms", e.TrimStop},
              {"start_time", e.TrimStartTime},
              {"stop_time", e.TrimStopTime}}},
            {"preset", e.Preset},
            {"rotation", e.Rotation}};
}

// The saved values of a working profile, from the profile to the saved ones or back.
template <typename From, typename To>
void CopyProfileValues(const From& from, To& to)
{
    // Each value is cast to the type of the member it goes into, so one template serves both
    // directions even where the two sides differ in type (the saved audio bitrate is read as a
    // double, for instance).
    auto copy = [](const auto& source, auto& target) { target = static_cast<std::decay_t<decltype(target)>>(source); };
    copy(from.SampleRate, to.SampleRate);
    copy(from.AudioEncoder, to.AudioEncoder);
    copy(from.AudioBitrate, to.AudioBitrate);
    copy(from.VideoEncoder, to.VideoEncoder);
    copy(from.VideoBitrate, to.VideoBitrate);
    copy(from.Format, to.Format);
    copy(from.FrameWidth, to.FrameWidth);
    copy(from.FrameHeight, to.FrameHeight);
    copy(from.FrameRate, to.FrameRate);
}

// The nine plain values are copied across. Quality and loudness are read out of the profile's
// options as optionals, so either can be absent in the result.
TSavedProfile SavedProfileOf(const TAVCustomVideoProfile& p)
{
    TSavedProfile s;
    CopyProfileValues(p, s);
    s.Quality = ConstantQuality(p.Options);
    s.Loudness = LoudnessTarget(p.Options);
    return s;
}

// An absent quality is written as -1 and an absent loudness as 0, so both keys are always in the
// file. On restore, ParseJob therefore always sets both, and ApplyProfile then applies a quality
// of -1 and a loudness of 0 rather than leaving them untouched.
json ProfileJson(const TSavedProfile& p)
{
    return {{"sample_rate", p.SampleRate},       {"audio_encoder", p.AudioEncoder},   {"audio_bitrate", p.AudioBitrate},
            {"video_encoder", p.VideoEncoder},   {"video_bitrate", p.VideoBitrate},   {"format", p.Format},
            {"frame_width", p.FrameWidth},       {"frame_height", p.FrameHeight},     {"frame_rate", p.FrameRate},
            {"quality", p.Quality.value_or(-1)}, {"loudness", p.Loudness.value_or(0)}};
}

// Gives the channel count of the chosen audio stream, or -1 when the index lies outside the probed
// streams. For example, AudioStream 3 with AudioCount 2 gives -1. The index is also bounded by
// kMaxProbeStreams, whatever AudioCount says.
int32_t ChosenChannels(const TOneFile& job)
{
    if (job.AudioStream < 0 || job.AudioStream >= std::min(job.Source.AudioCount, kMaxProbeStreams))
        return -1;
    return job.Source.Audio[size_t(job.AudioStream)].Channels;
}

// A member of an object, or the fallback when it is missing; a member of another type throws.
template <typename T>
T Get(const json& object, const char* name, T fallback)
{
    auto it = object.find(name);
    return it == object.end() ? fallback : it->get<T>();
}

// A missing member returns a shared empty object, so the Get calls on it fall back to their
// defaults. A member present but not an object throws, which marks the line as damaged.
const json& Member(const json& object, const char* name)
{
    static const json empty = json::object();
    auto it = object.find(name);
    if (it == object.end())
        return empty;
    if (!it->is_object())
        throw std::invalid_argument(std::string(name) + " is no object");
    return *it;
}

// Only "source" and "target" are required (at() throws when either is missing). Every other key
// has a default, so a line holding just those two still makes a waiting, checked job.
TSavedJob ParseJob(const json& line)
{
    TSavedJob saved;
    TOneFile& job = saved.Job;
    job.FileName = line.at("source").get<std::string>();
    job.ConvertTo = line.at("target").get<std::string>();
    job.Opcje.OutputFile = Get<std::string>(line, "output", "");
    saved.Checked = Get<bool>(line, "checked", true);
    const std::string state = Get<std::string>(line, "state", "waiting");
    // An unknown state name fails the whole line rather than falling back to waiting.
    if (!JobStateFromName(state, job.State))
        throw std::invalid_argument("unknown state \"" + state + "\"");
    job.Reason = Get<std::string>(line, "reason", "");
    job.Notice = Get<std::string>(line, "notice", "");
    // A job that was converting when the list was written did not end.
    if (job.State == TJobState::Converting) {
        // Checking the job makes the next batch take it up again together with the failed jobs.
        job.State = TJobState::Interrupted;
        saved.Checked = true;
    }

    const json& subtitle = Member(line, "subtitle");
    job.SubtitleFile = Get<std::string>(subtitle, "file", "");
    job.SubtitleOn = Get<bool>(subtitle, "on", false) ? 1 : 0;

    const json& audio = Member(line, "audio");
    job.AudioStream = Get<int32_t>(audio, "stream", 0);
    // A channels value of -1 means none was recorded. ApplySaved overwrites the probed channel
    // count only for values of 0 or more.
    saved.AudioChannels = Get<int32_t>(audio, "channels", -1);
    job.Opcje.AudioDisabled = Get<bool>(audio, "disabled", false) ? 1 : 0;
    job.AdjustVolume = Get<bool>(audio, "adjust_volume", false) ? 1 : 0;
    job.Volume = Get<int32_t>(audio, "volume", 255);

    const json& video = Member(line, "video");
    TVideoEdit& e = job.VideoEdit;
    job.Opcje.VideoDisabled = Get<bool>(video, "disabled", false) ? 1 : 0;
    e.Norm = Get<int32_t>(video, "norm", 0);
    e.FrameSize = Get<std::string>(video, "frame_size", "Auto");
    e.FrameRate = Get<int32_t>(video, "frame_rate", 0);
    e.AspectRatio = Get<int32_t>(video, "aspect_ratio", 0);
    e.BitrateTolerance = Get<int32_t>(video, "bitrate_tolerance", 0);
    e.HFlip = Get<bool>(video, "hflip", false) ? 1 : 0;
    e.VFlip = Get<bool>(video, "vflip", false) ? 1 : 0;
    const json& crop = Member(video, "crop");
    e.CropLeft = Get<int32_t>(crop, "left", 0);
    e.CropRight = Get<int32_t>(crop, "right", 0);
    e.CropTop = Get<int32_t>(crop, "top", 0);
    e.CropBottom = Get<int32_t>(crop, "bottom", 0);
    const json& trim = Member(video, "trim");
    e.Trim = Get<bool>(trim, "on", false) ? 1 : 0;
    e.TrimStart = Get<int64_t>(trim, "start_ms", 0);
    e.TrimStop = Get<int64_t>(trim, "stop_ms", 0);
    e.TrimStartTime = Get<double>(trim, "start_time", 0);
    e.TrimStopTime = Get<double>(trim, "stop_time", 0);
    e.Preset = Get<int32_t>(video, "preset", 0);
    e.Rotation = Get<int32_t>(video, "rotation", 0);

    // A missing path falls back to the source name, which mirrors JobLineFields writing FileName
    // when DVDPath is empty. A length of 0 makes DiscJob skip its same-length check.
    if (line.contains("dvd")) {
        const json& dvd = Member(line, "dvd");
        job.IsDVD = 1;
        job.Source.DVDPath = Get<std::string>(dvd, "path", job.FileName);
        job.Source.DVDTitle = Get<int32_t>(dvd, "title", 1);
        job.Source.DVDFromChapter = Get<int32_t>(dvd, "from_chapter", 1);
        job.Source.DVDToChapter = Get<int32_t>(dvd, "to_chapter", 0);
        job.Source.DVDAudioID = Get<int32_t>(dvd, "audio", 0);
        job.Source.DVDSubtitleID = Get<int32_t>(dvd, "subtitle", -1);
        job.Duration = Get<int64_t>(dvd, "length_ms", 0);
    }
    // Drive, start and end have no defaults: DiscJob finds the track again only by an exact match
    // of both microsecond bounds on that drive.
    if (line.contains("cd")) {
        const json& cd = Member(line, "cd");
        job.IsAudioCD = 1;
        job.CDDrive = cd.at("drive").get<std::string>();
        job.TrackStart = cd.at("start_us").get<int64_t>();
        job.TrackEnd = cd.at("end_us").get<int64_t>();
    }
    if (line.contains("profile")) {
        const json& p = Member(line, "profile");
        TSavedProfile profile;
        profile.SampleRate = Get<int32_t>(p, "sample_rate", 0);
        profile.AudioEncoder = Get<int32_t>(p, "audio_encoder", 0);
        profile.AudioBitrate = Get<double>(p, "audio_bitrate", 0);
        profile.VideoEncoder = Get<int32_t>(p, "video_encoder", 0);
        profile.VideoBitrate = Get<int32_t>(p, "video_bitrate", 0);
        profile.Format = Get<int32_t>(p, "format", 0);
        profile.FrameWidth = Get<int32_t>(p, "frame_width", 0);
        profile.FrameHeight = Get<int32_t>(p, "frame_height", 0);
        profile.FrameRate = Get<int32_t>(p, "frame_rate", 0);
        // Quality and loudness stay unset when their keys are absent, so ApplyProfile leaves those
        // options of the profile alone.
        if (p.contains("quality"))
            profile.Quality = p.at("quality").get<int32_t>();
        if (p.contains("loudness"))
            profile.Loudness = p.at("loudness").get<int32_t>();
        saved.Profile = profile;
    }
    return saved;
}

// A saved quality below 0, or one for an encoder without a quality scale, is applied as -1.
// Otherwise it is clamped to the scale: with Best 18 and Smallest 40, a saved 45 becomes 40. The
// plain values are copied first because the scale depends on the restored VideoEncoder.
void ApplyProfile(TAVCustomVideoProfile& p, const TSavedProfile& s)
{
    CopyProfileValues(s, p);
    const TQualityScale scale = QualityScaleOf(p.VideoEncoder);
    if (s.Quality)
        SetConstantQuality(p.Options,
                           *s.Quality >= 0 && scale.Exists() ? std::clamp(*s.Quality, scale.Best, scale.Smallest) : -1);
    if (s.Loudness)
        SetLoudnessTarget(p.Options, *s.Loudness);
}

}  // namespace

// The detail becomes what(). Line is 0 when no line is concerned, and Version is 0 for every kind
// except OtherVersion.
TJobListFileError::TJobListFileError(TKind kind, int line, int version, const std::string& detail)
    : std::runtime_error(detail), Kind(kind), Line(line), Version(version)
{}

// Makes the snapshot of everything a line saves. TextOf also compares these snapshots to decide
// whether a job's line must be made again, so a field added here takes part in that comparison.
TJobLineFields JobLineFields(const TOneFile& job, bool checked)
{
    TJobLineFields f;
    f.Source = job.FileName;
    f.Target = job.ConvertTo;
    f.Output = job.Opcje.OutputFile;
    f.Checked = checked;
    f.State = job.State;
    f.Reason = job.Reason;
    f.Notice = job.Notice;
    f.SubtitleFile = job.SubtitleFile;
    f.SubtitleOn = job.SubtitleOn != 0;
    f.AudioStream = job.AudioStream;
    f.AudioChannels = ChosenChannels(job);
    f.AudioDisabled = job.Opcje.AudioDisabled != 0;
    f.AdjustVolume = job.AdjustVolume != 0;
    f.Volume = job.Volume;
    f.VideoDisabled = job.Opcje.VideoDisabled != 0;
    f.Video = job.VideoEdit;
    if (job.Opcje.Profile)
        f.Profile = SavedProfileOf(*job.Opcje.Profile);
    if (job.IsDVD) {
        const TProbeInfo& d = job.Source;
        // A DVD job without its own disc path is saved with its source name as the path.
        f.Dvd = TJobLineDvd{d.DVDPath.empty() ? job.FileName : d.DVDPath,
                            d.DVDTitle,
                            d.DVDFromChapter,
                            d.DVDToChapter,
                            d.DVDAudioID,
                            d.DVDSubtitleID,
                            job.Duration};
    }
    if (job.IsAudioCD)
        f.Cd = TJobLineCd{job.CDDrive, job.TrackStart, job.TrackEnd};
    return f;
}

std::string JobListLine(const TJobLineFields& f)
{
    // Every line carries the version, so ParseJobList can refuse a line of another version on its
    // own.
    json line = {{"version", kJobListVersion},
                 {"source", f.Source},
                 {"target", f.Target},
                 {"output", f.Output},
                 {"checked", f.Checked},
                 {"state", JobStateName(f.State)},
                 {"reason", f.Reason},
                 {"notice", f.Notice},
                 {"subtitle", {{"file", f.SubtitleFile}, {"on", f.SubtitleOn}}},
                 {"audio",
                  {{"stream", f.AudioStream},
                   {"channels", f.AudioChannels},
                   {"disabled", f.AudioDisabled},
                   {"adjust_volume", f.AdjustVolume},
                   {"volume", f.Volume}}},
                 {"video", VideoEditJson(f)}};
    if (f.Profile)
        line["profile"] = ProfileJson(*f.Profile);
    if (f.Dvd) {
        const TJobLineDvd& d = *f.Dvd;
        line["dvd"] = {
            {"path", d.Path},   {"title", d.Title},       {"from_chapter", d.FromChapter}, {"to_chapter", d.ToChapter},
            {"audio", d.Audio}, {"subtitle", d.Subtitle}, {"length_ms", d.LengthMs}};
    }
    if (f.Cd)
        line["cd"] = {{"drive", f.Cd->Drive}, {"start_us", f.Cd->StartUs}, {"end_us", f.Cd->EndUs}};
    // Invalid UTF-8 in a name is written replaced rather than failing the whole list.
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string JobListLine(const TOneFile& job, bool checked)
{
    return JobListLine(JobLineFields(job, checked));
}

// Serialises the whole list, one newline-terminated line per row in row order. It keeps no cache,
// unlike TJobListStore::TextOf.
std::string JobListText(const TJobList& list)
{
    std::string text;
    for (int row = 0; row < list.Count(); ++row)
        text += JobListLine(list.GetOneFile(row), list.Row(row).Checked) + "\n";
    return text;
}

// Writes beside the target and then renames over it, so the file at path holds either the old list
// or the complete new one. An error while creating the folder is ignored here; it shows up instead
// when the temporary file cannot be written.
void WriteJobListFile(const std::string& path, const std::string& text)
{
    const fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    // For example, "jobs.list" in process 4321 is written first as "jobs.list.tmp-4321", so two
    // processes do not write the same temporary file.
    const fs::path temporary = target.string() + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // The state is checked after the flush, so a write error that only surfaces on flushing is
        // caught too. The partial temporary file is removed before the throw.
        if (!out) {
            fs::remove(temporary, ec);
            throw std::runtime_error("Cannot write the job list " + path);
        }
    }
    // std::filesystem::rename replaces an existing target. On failure the temporary file is
    // removed and the old list stays as it was.
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw std::runtime_error("Cannot write the job list " + path + ": " + ec.message());
    }
}

// Lines are numbered from 1, blank ones included, so an error's number is the line's place in the
// file. The first bad line throws and no job is returned, so a list is taken whole or not at all.
std::vector<TSavedJob> ParseJobList(const std::string& text)
{
    std::vector<TSavedJob> jobs;
    std::istringstream in(text);
    std::string textLine;
    for (int number = 1; std::getline(in, textLine); ++number) {
        // A trailing CR is dropped so lists with CRLF line ends parse; the line kept in the result
        // has no CR either.
        if (!textLine.empty() && textLine.back() == '\r')
            textLine.pop_back();
        // Lines holding only spaces and tabs are skipped but still counted.
        if (textLine.find_first_not_of(" \t") == std::string::npos)
            continue;
        json line;
        try {
            line = json::parse(textLine);
        } catch (const json::exception& e) {
            throw TJobListFileError(TJobListFileError::Damaged, number, 0, e.what());
        }
        // The version must be an integer member of an object; anything else counts as damage, with
        // version 0.
        if (!line.is_object() || !line.contains("version") || !line["version"].is_number_integer())
            throw TJobListFileError(TJobListFileError::Damaged, number, 0, "no job with a version");
        const int version = line["version"].get<int>();
        // Any version other than kJobListVersion, higher or lower, is refused with the version
        // found, so the message can name it.
        if (version != kJobListVersion)
            throw TJobListFileError(TJobListFileError::OtherVersion, number, version,
                                    "version " + std::to_string(version));
        try {
            jobs.push_back(ParseJob(line));
            jobs.back().Line = textLine;
        } catch (const std::exception& e) {
            throw TJobListFileError(TJobListFileError::Damaged, number, 0, e.what());
        }
    }
    return jobs;
}

std::vector<TSavedJob> ReadJobListFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw TJobListFileError(TJobListFileError::Unreadable, 0, 0, "cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw TJobListFileError(TJobListFileError::Unreadable, 0, 0, "cannot read " + path);
    return ParseJobList(text.str());
}

std::string JobListErrorText(const TJobListFileError& error, const TMessages& messages, const std::string& path)
{
    switch (error.Kind) {
    case TJobListFileError::Damaged:
        // For a damaged list the line number is filled into the message, for another version the
        // version found. Unreadable falls through to the plain message, and every case ends with
        // the path.
        return FillIn(messages[msgJobListDamaged], {std::to_string(error.Line)}) + " " + path;
    case TJobListFileError::OtherVersion:
        return FillIn(messages[msgJobListVersion], {std::to_string(error.Version)}) + " " + path;
    case TJobListFileError::Unreadable:
        break;
    }
    return messages[msgJobListUnreadable] + " " + path;
}

namespace {

// The job of a saved DVD title or audio-CD track, read again from its disc; null (with why) when the disc
// cannot be read or holds no such title or track.
std::unique_ptr<TOneFile> DiscJob(const TOneFile& s, std::string& why)
{
    std::unique_ptr<TOneFile> job;
    // The DVD title is probed again with the saved title, chapters, audio and subtitle choices, so
    // the job's source summary reflects the disc as it is now.
    if (s.IsDVD) {
        TDvdTitleChoice choice;
        choice.Path = s.Source.DVDPath;
        choice.Title = s.Source.DVDTitle;
        choice.FromChapter = s.Source.DVDFromChapter;
        choice.ToChapter = s.Source.DVDToChapter;
        choice.AudioID = s.Source.DVDAudioID;
        choice.SubtitleID = s.Source.DVDSubtitleID;
        TProbeInfo title;
        try {
            title = DvdTitleProbe(choice);
        } catch (const std::exception& e) {
            why = "the DVD title cannot be read (" + std::string(e.what()) + ")";
            return nullptr;
        }
        // Another disc with a title of that number is not the saved job's.
        if (s.Duration > 0 && std::abs(title.Duration - s.Duration) > kSameLengthMs) {
            why = "the DVD holds another title " + std::to_string(choice.Title) + " (" + title.DurationText +
                  " long, not " + DurationText(s.Duration) + ")";
            return nullptr;
        }
        // The new job takes the probed length, not the saved one; the two differ by at most
        // kSameLengthMs when a saved length was checked.
        job = std::make_unique<TOneFile>();
        job->FileName = s.FileName;
        job->IsDVD = 1;
        job->Source = title;
        job->Duration = title.Duration;
    } else {
        TCdDisc disc;
        try {
            disc = ReadCdDisc(s.CDDrive);
        } catch (const std::exception& e) {
            why = e.what();
            return nullptr;
        }
        // A track matches only when it is audio and both bounds, converted from sectors, equal the
        // saved microseconds. If several tracks match, the last one is taken.
        for (const TCdTrack& track : disc.Tracks)
            if (track.Audio && CdSectorsToMicroseconds(track.FirstSector) == s.TrackStart &&
                CdSectorsToMicroseconds(track.FirstSector + track.Sectors) == s.TrackEnd)
                job = TJobList::CdTrackJob(s.CDDrive, track);
        if (!job) {
            why = "the disc in " + s.CDDrive + " has no such track (another disc?)";
            return nullptr;
        }
    }
    job->ConvertTo = s.ConvertTo;
    // An audio-CD job saved without an output gets "CD" as its output. AddSavedSource treats that
    // value as no chosen folder.
    job->Opcje.OutputFile = s.Opcje.OutputFile.empty() && s.IsAudioCD ? "CD" : s.Opcje.OutputFile;
    return job;
}

// Adds a saved job's source with its target and output; the row, or -1 with a problem noted.
int AddSavedSource(TJobList& list, const TOneFile& s, std::vector<std::string>& problems)
{
    // The target is checked before anything is added, so an unknown target leaves the list
    // unchanged.
    if (!list.OffersTarget(s.ConvertTo)) {
        problems.push_back(s.FileName + ": the target \"" + s.ConvertTo + "\" does not exist");
        return -1;
    }
    if (s.IsDVD || s.IsAudioCD) {
        std::string why;
        std::unique_ptr<TOneFile> job = DiscJob(s, why);
        if (!job || !list.AddPreparedJob(std::move(job))) {
            // An empty why means DiscJob read the disc but AddPreparedJob refused the job.
            problems.push_back(s.FileName + ": " + (why.empty() ? "no output for the job" : why));
            return -1;
        }
        // Tracks whose output folder was chosen keep it: the batch does not ask again.
        if (s.IsAudioCD && list.CDOutputFolder.empty() && !s.Opcje.OutputFile.empty() && s.Opcje.OutputFile != "CD")
            list.CDOutputFolder = fs::path(s.Opcje.OutputFile).parent_path().string();
        // AddPreparedJob appends, so the new job is the last row.
        return list.Count() - 1;
    }
    // AddFile may otherwise open the save dialog; RestoreJobs has switched SaveAsk off, so it does
    // not ask.
    if (!list.AddFile(s.FileName)) {
        problems.push_back(s.FileName + ": the source cannot be added");
        return -1;
    }
    const int row = list.Count() - 1;
    // The target is split at its first dash: "Audio-MP3 High" gives category "Audio" and profile
    // "MP3 High". A target without a dash gives an empty profile caption.
    const size_t dash = s.ConvertTo.find('-');
    list.ChooseOutput(row, s.ConvertTo.substr(0, dash), dash == std::string::npos ? "" : s.ConvertTo.substr(dash + 1));
    // ChooseOutput may find no matching profile. The row is then removed again so the list ends as
    // it began.
    if (!list.GetOneFile(row).Opcje.Profile) {
        problems.push_back(s.FileName + ": no output for the target \"" + s.ConvertTo + "\"");
        list.RemoveRow(row);
        return -1;
    }
    // The saved output replaces the name the list generated; an empty saved output keeps the
    // generated one.
    if (!s.Opcje.OutputFile.empty())
        list.GetOneFile(row).Opcje.OutputFile = s.Opcje.OutputFile;
    return row;
}

// The saved job's edits, state and check box on the job of row.
void ApplySaved(TJobList& list, int row, const TSavedJob& saved)
{
    const TOneFile& s = saved.Job;
    TOneFile& job = list.GetOneFile(row);
    job.Opcje.AudioDisabled = s.Opcje.AudioDisabled;
    job.Opcje.VideoDisabled = s.Opcje.VideoDisabled;
    job.VideoEdit = s.VideoEdit;
    job.AdjustVolume = s.AdjustVolume;
    job.Volume = s.Volume;
    // The saved stream index is clamped to the streams now probed: with AudioCount 2, a saved 5
    // becomes 1, and a source without audio gets 0.
    job.AudioStream = std::clamp(s.AudioStream, 0, std::max(0, std::min(job.Source.AudioCount, kMaxProbeStreams) - 1));
    // The saved channel choice is written into the probed stream's summary, which is where
    // ChosenChannels reads it from when the list is saved again.
    if (saved.AudioChannels >= 0 && job.Source.AudioCount > 0)
        job.Source.Audio[size_t(job.AudioStream)].Channels = saved.AudioChannels;
    job.SubtitleFile = s.SubtitleFile;
    job.SubtitleOn = s.SubtitleOn;
    job.State = s.State;
    job.Reason = s.Reason;
    job.Notice = s.Notice;
    // AddSavedSource returns a row only once its job has a working profile, so the dereference has
    // something to apply to.
    if (saved.Profile)
        ApplyProfile(*job.Opcje.Profile, *saved.Profile);
    // Assigning through TRowCheck updates the list's set of checked rows.
    list.Row(row).Checked = saved.Checked;
    // The subtitle file was just set from here, so the list takes the job's paths again.
    list.RefreshPaths(row);
}

}  // namespace

// When rows is given, it maps each saved job to its new row, or to -1 when the job was left out.
// Jobs are added in file order, and a failed job only adds a problem text.
std::vector<std::string> RestoreJobs(TJobList& list, const std::vector<TSavedJob>& jobs, std::vector<int>* rows)
{
    std::vector<std::string> problems;
    if (rows)
        rows->assign(jobs.size(), -1);
    // Every job keeps the output it had: no save dialog.
    const bool saveAsk = list.SaveAsk;
    list.SaveAsk = false;
    // Each job is added first and only then given its saved edits, state and check box, because
    // ApplySaved works on a row that already exists.
    for (size_t i = 0; i < jobs.size(); ++i) {
        const int row = AddSavedSource(list, jobs[i].Job, problems);
        if (row < 0)
            continue;
        ApplySaved(list, row, jobs[i]);
        if (rows)
            (*rows)[i] = row;
    }
    // SaveAsk goes back to what it was after the loop.
    list.SaveAsk = saveAsk;
    return problems;
}

// A missing file restores nothing and reports no problem. A file that cannot be read, or that is
// refused, is renamed to path + ".refused". The message names that copy only when the rename
// worked.
std::vector<std::string> TJobListStore::Restore(TJobList& list, const TMessages& messages)
{
    std::error_code ec;
    if (!fs::exists(FPath, ec))
        return {};
    try {
        const std::vector<TSavedJob> jobs = ReadJobListFile(FPath);
        std::vector<std::string> problems = RestoreJobs(list, jobs);
        // Remembering the restored list's text means an unchanged list is not written straight
        // back by SaveIfChanged.
        FLastText = TextOf(list);
        return problems;
    } catch (const TJobListFileError& e) {
        const std::string aside = FPath + ".refused";
        fs::rename(FPath, aside, ec);
        return {JobListErrorText(e, messages, FPath) + (ec ? "" : " (" + aside + ")")};
    }
}

std::string TJobListStore::TextOf(const TJobList& list)
{
    // The lines of jobs no longer listed are dropped; a job seen at an address another one had before
    // is still compared by its fields.
    std::unordered_map<const TOneFile*, TKnownLine> lines;
    lines.reserve(static_cast<size_t>(list.Count()));
    std::string text;
    for (int row = 0; row < list.Count(); ++row) {
        const TOneFile* job = &list.GetOneFile(row);
        TJobLineFields fields = JobLineFields(*job, list.Row(row).Checked);
        // Jobs are cached by address. A cached line is reused only when its fields still compare
        // equal, so a job at a reused address gets a fresh line if anything differs.
        auto known = FLines.find(job);
        TKnownLine& line = lines[job];
        if (known != FLines.end() && known->second.Fields == fields) {
            line = std::move(known->second);
        } else {
            line.Line = JobListLine(fields);
            line.Fields = std::move(fields);
        }
        text += line.Line;
        text += '\n';
    }
    // The new map holds only the jobs listed now, so lines of removed jobs drop out.
    FLines = std::move(lines);
    return text;
}

// Writes only when the text differs from the last text written or restored. Before the first write
// or restore there is no last text, so the list is written. If WriteJobListFile throws, FLastText
// stays as it was and the next call tries again.
bool TJobListStore::SaveIfChanged(const TJobList& list)
{
    std::string text = TextOf(list);
    if (FLastText && *FLastText == text)
        return false;
    WriteJobListFile(FPath, text);
    FLastText = std::move(text);
    return true;
}
