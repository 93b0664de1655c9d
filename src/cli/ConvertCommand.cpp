// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertCommand.h"

#include "BatchRun.h"
#include "CdCommand.h"
#include "CliFrontEnd.h"
#include "EngineOptionsJson.h"

#include "engine/AVConverter.h"
#include "settings/AppSettings.h"
#include "batch/BatchDriver.h"
#include "batch/ParallelBatch.h"
#include "jobs/DvdTitleJob.h"
#include "jobs/JobList.h"
#include "batch/QtMainThread.h"
#include "settings/SettingsStore.h"
#include "profiles/AVProfile.h"
#include "profiles/ExtraTargets.h"
#include "profiles/OwnTargets.h"
#include "settings/SettingsStore.h"
#include "profiles/ProfileCatalogue.h"
#include "subtitles/SubtitleRenderer.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// Marks a mistake on the command line. RunConvert turns it into exit status 2, while other
// exceptions there give 1.
struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Example: "1000,5000" with count 2 gives {1000, 5000}. An empty part, a part with trailing text
// such as "5s", or too few or too many parts all give the same message.
std::vector<long long> Numbers(const std::string& text, size_t count, const char* option)
{
    std::vector<long long> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        try {
            size_t used = 0;
            out.push_back(std::stoll(part, &used));
            // stoll stops at the first character it cannot read, and the used check catches that
            // text after the number.
            if (used != part.size())
                throw std::invalid_argument(part);
        } catch (const std::exception&) {
            throw TUsageError(std::string(option) + " takes " + std::to_string(count) + " comma-separated numbers");
        }
    }
    if (out.size() != count)
        throw TUsageError(std::string(option) + " takes " + std::to_string(count) + " comma-separated numbers");
    return out;
}

// Returns the position of value in the comma-separated list, compared exactly. With
// "Auto,14.99,20,23.97,24,25,29.97,30", "25" gives 5 and "auto" is rejected.
int IndexIn(const std::string& list, const std::string& value, const char* option)
{
    std::stringstream in(list);
    std::string item;
    for (int i = 0; std::getline(in, item, ','); ++i)
        if (item == value)
            return i;
    throw TUsageError(std::string(option) + " must be one of " + list);
}

// Applies the request's options to one job.
void ApplyOptions(TJobList& list, int row, const TConvertRequest& r, const std::string& category,
                  const std::string& profile)
{
    TOneFile& job = list.GetOneFile(row);
    // The audio stream first: an extraction's output extension follows its codec.
    if (r.AudioStream) {
        // Because of max(1, ...), stream 0 is still accepted for a source that lists no audio
        // streams.
        if (*r.AudioStream < 0 || *r.AudioStream >= std::max(1, job.Source.AudioCount))
            throw TUsageError("--audio-stream " + std::to_string(*r.AudioStream) + ": " + job.FileName + " has " +
                              std::to_string(job.Source.AudioCount) + " audio streams");
        job.AudioStream = *r.AudioStream;
    }
    // A named target sets the category and the profile. Without one, a changed audio stream only
    // sets the output option again for the job's current ConvertTo.
    if (!r.To.empty())
        list.ChooseOutput(row, category, profile);
    else if (r.AudioStream)
        list.SetOutputOption(row, job.FileName, job.ConvertTo);
    // --output names one file, so it applies only to the first row. It is made absolute so it does
    // not depend on the current folder.
    if (row == 0 && !r.Output.empty()) {
        job.Opcje.OutputFile = std::filesystem::absolute(r.Output).string();
        list.RefreshPaths(row);
    }
    TVideoEdit& e = job.VideoEdit;
    if (!r.Trim.empty()) {
        auto t = Numbers(r.Trim, 2, "--trim");
        // The times are milliseconds, and STOP must lie past START, so "0,0" is rejected.
        if (t[0] < 0 || t[1] <= t[0])
            throw TUsageError("--trim needs 0 <= START < STOP (milliseconds)");
        e.Trim = 1;
        e.TrimStart = t[0];
        e.TrimStop = t[1];
    }
    if (!r.Crop.empty()) {
        auto c = Numbers(r.Crop, 4, "--crop");
        for (long long v : c)
            if (v < 0)
                throw TUsageError("--crop values must not be negative");
        // The four numbers are read as left, right, top, bottom.
        e.CropLeft = int(c[0]);
        e.CropRight = int(c[1]);
        e.CropTop = int(c[2]);
        e.CropBottom = int(c[3]);
    }
    if (r.Rotate)
        e.Rotation = *r.Rotate;
    if (r.HFlip)
        e.HFlip = 1;
    if (r.VFlip)
        e.VFlip = 1;
    if (!r.Size.empty()) {
        auto x = r.Size.find('x');
        // Rejects a missing x and an empty side, such as "x720" or "1280x".
        if (x == std::string::npos || x == 0 || x + 1 >= r.Size.size())
            throw TUsageError("--size takes WxH");
        // Only checks that both sides are numbers ("1280x720" is checked as "1280,720"); the text
        // itself is what gets stored.
        Numbers(r.Size.substr(0, x) + "," + r.Size.substr(x + 1), 2, "--size");
        e.FrameSize = r.Size;
    }
    if (!r.Fps.empty())
        e.FrameRate = IndexIn("Auto,14.99,20,23.97,24,25,29.97,30", r.Fps, "--fps");
    if (!r.Aspect.empty())
        e.AspectRatio = IndexIn("Auto,4:3,16:9,37:20,47:20", r.Aspect, "--aspect");
    if (r.Volume) {
        job.AdjustVolume = 1;
        job.Volume = *r.Volume;
    }
    // When the job has no profile, the loudness target is not set.
    if (r.Loudness && job.Opcje.Profile)
        SetLoudnessTarget(job.Opcje.Profile->Options, *r.Loudness);
    if (r.NoAudio)
        job.Opcje.AudioDisabled = 1;
    if (r.NoVideo)
        job.Opcje.VideoDisabled = 1;
    if (!r.Subtitles.empty())
        list.SetSubtitleFile(row, std::filesystem::absolute(r.Subtitles).string());
    if (r.NoSubtitles)
        job.SubtitleOn = 0;
}

// The tracks of the audio CD as jobs, the chosen ones checked; their files go to the output folder.
// Returns 0, or the exit status of a failure (the message is written).
int AddCdTracks(TJobList& list, TCliFrontEnd& front, const TConvertRequest& r)
{
    // Exit status 2 marks a mistake in the options; status 1 below marks a disc that could not be
    // added.
    if (r.Action != "convert") {
        std::cerr << "error: --cd converts each track into its own file (--action convert)\n";
        return 2;
    }
    std::set<int> chosen;
    try {
        if (!r.Tracks.empty())
            chosen = ParseTrackSelection(r.Tracks);
    } catch (const std::invalid_argument& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    }
    // Without --output-dir the tracks go to the current folder, which is what FolderDialog
    // answers.
    if (!r.OutputDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(r.OutputDir, ec)) {
            std::cerr << "error: --output-dir " << r.OutputDir << " is no folder\n";
            return 2;
        }
        front.CDFolder = std::filesystem::absolute(r.OutputDir).string();
    }
    if (!list.AddAudioCD(std::filesystem::absolute(r.Cd).string()))
        return 1;
    std::set<int> listed;
    for (int row = 0; row < list.Count(); ++row) {
        // An audio-CD job's source is its track title, "track N".
        int number = std::atoi(list.GetOneFile(row).FileName.substr(6).c_str());
        listed.insert(number);
        // Without --tracks every track is checked; with it only the chosen numbers are.
        list.Row(row).Checked = chosen.empty() || chosen.count(number) > 0;
    }
    // Checked after the marking, so the disc's whole track list is known. One chosen number the
    // disc lacks fails the whole command.
    for (int number : chosen)
        if (!listed.count(number)) {
            std::cerr << "error: --tracks: the disc has no audio track " << number << "\n";
            return 2;
        }
    return 0;
}

// The action named by --action.
TJobAction ActionOf(const std::string& name)
{
    static const std::vector<std::pair<std::string, TJobAction>> kActions = {
        {"convert", jaConvert}, {"join-copy", jaJoinCopy}, {"join-encode", jaJoinEncode}, {"add-audio", jaAddAudio}};
    for (const auto& [text, action] : kActions)
        if (text == name)
            return action;
    throw TUsageError("--action must be one of convert, join-copy, join-encode, add-audio");
}

// The options that need no job: the conversion target (its category and profile), the volume, the
// watermark opacity and the subtitle file.
void CheckRequest(const TConvertRequest& r, const TConvertMenus& menus, std::string& category, std::string& profile)
{
    if (!r.To.empty()) {
        // Only the first dash splits: "a-b-c" names category "a" and profile "b-c". With no dash
        // the profile is empty and must still be found in the category.
        size_t dash = r.To.find('-');
        category = r.To.substr(0, dash);
        profile = dash == std::string::npos ? "" : r.To.substr(dash + 1);
        const TMenuItem* cat = menus.DefaultConversion.Find(category);
        // Looked up in the default conversion menu, the one built with the catalogue.
        if (!cat || !cat->Find(profile))
            throw TUsageError("unknown conversion target \"" + r.To + "\" (see movelta-cli profiles)");
    }
    // Accepted ranges: volume 0..255, loudness -70..-5 LUFS, watermark opacity 1..100.
    if (r.Volume && (*r.Volume < 0 || *r.Volume > 255))
        throw TUsageError("--volume must be 0..255");
    if (r.Loudness && (*r.Loudness < -70 || *r.Loudness > -5))
        throw TUsageError("--loudness takes a level in LUFS from -70 to -5 (e.g. -23, -16, -14)");
    if (r.WatermarkOpacity && (*r.WatermarkOpacity < 1 || *r.WatermarkOpacity > 100))
        throw TUsageError("--watermark-opacity must be 1..100");
    // Tested before any job exists, so a missing subtitle file stops the command before anything
    // is probed.
    if (!r.Subtitles.empty() && !std::filesystem::is_regular_file(r.Subtitles))
        throw TUsageError("subtitle file not found: " + r.Subtitles);
}

void ApplyWatermarkOptions(const TConvertRequest& r, TAppSettings& settings)
{
    if (r.Watermark) {
        settings.WatermarkOn = true;
        settings.WatermarkText = *r.Watermark;
    }
    // Applied after --watermark, so giving both options turns the watermark off.
    if (r.NoWatermark)
        settings.WatermarkOn = false;
    if (r.WatermarkOpacity)
        settings.WatermarkOpacity = *r.WatermarkOpacity;
}

// The DVD title as a job. Returns 0, or the exit status of a failure (the message is written); addFailed
// tells whether the title was not added.
int AddDvdTitle(TJobList& list, const TConvertRequest& r, bool& addFailed)
{
    TDvdTitleChoice choice;
    choice.Path = std::filesystem::absolute(r.Dvd).string();
    choice.Title = r.Title;
    choice.AudioID = r.DvdAudio;
    // "3-7" gives chapters 3 to 7 and "4" gives 4 to 4. A side that stoi cannot read is a usage
    // error.
    if (!r.Chapters.empty()) {
        size_t dash = r.Chapters.find('-');
        try {
            choice.FromChapter = std::stoi(r.Chapters.substr(0, dash));
            choice.ToChapter = dash == std::string::npos ? choice.FromChapter : std::stoi(r.Chapters.substr(dash + 1));
        } catch (const std::exception&) {
            std::cerr << "error: --chapters takes A-B\n";
            return 2;
        }
    }
    try {
        // A title the list refuses only sets addFailed, and the other sources still run. An
        // exception while probing ends the command with status 1.
        if (!list.AddDVDFile(choice.Path, DvdTitleProbe(choice)))
            addFailed = true;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << ": " << r.Dvd << "\n";
        return 1;
    }
    return 0;
}

// The outputs the batch writes: none is a source, none exists unless --overwrite. A join or an addition
// writes the first job's output only.
void CheckOutputs(const TJobList& list, const TConvertRequest& r)
{
    // A combined action writes only row 0's output, so only that output is checked.
    for (int row = 0; row < (list.CombinesJobs() ? 1 : list.Count()); ++row) {
        const std::string output = list.RunOutput(row);
        std::error_code ec;
        // An output that is one of the sources is refused even with --overwrite.
        if (!list.SourceAt(output).empty())
            throw TUsageError(kOutputIsSourceMessage + output);
        // With --print-options nothing is written, so an existing output is allowed.
        if (!r.Overwrite && !r.PrintOptions && std::filesystem::exists(output, ec))
            throw TUsageError(output + " already exists (--overwrite replaces it)");
    }
}

}  // namespace

int RunConvert(const TConvertRequest& r)
{
    // The catalogue, the menus and the settings are loaded once, before any option is checked.
    TCliBatchSetup setup;
    TAVProfileList& catalogue = setup.Catalogue;
    TAppSettings& settings = setup.Settings;
    TConvertMenus& menus = setup.Menus;

    // Exit statuses: 2 for every mistake on the command line, 1 for a failure of the work, and 128
    // plus the signal number for a stopped batch.
    const std::optional<TJobsAtOnce> atOnce = JobsOption(r.Jobs);
    if (!atOnce)
        return 2;
    TJobAction action = jaConvert;
    std::string category, profile;
    try {
        action = ActionOf(r.Action);
        CheckRequest(r, menus, category, profile);
    } catch (const TUsageError& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    }

    // The bar is drawn only when standard error is a terminal; otherwise plain progress lines are
    // written.
    TCliFrontEnd front(isatty(STDERR_FILENO) != 0);
    TJobList list(front, catalogue);
    front.SetJobList(&list);
    list.Default = settings.Default;
    list.SaveAsk = settings.SaveAsk;
    // The watermark options change the loaded settings before the batch uses them.
    ApplyWatermarkOptions(r, settings);

    bool addFailed = false;
    // The sources are added in this order, DVD title, CD tracks, then files, which fixes their
    // rows.
    if (!r.Dvd.empty())
        if (int failed = AddDvdTitle(list, r, addFailed))
            return failed;
    if (!r.Cd.empty())
        if (int failed = AddCdTracks(list, front, r))
            return failed;
    // Added together, so that the files are probed ahead while the ones before them are listed.
    std::vector<std::string> files;
    for (const std::string& file : r.Files)
        files.push_back(std::filesystem::absolute(file).string());
    const int before = list.Count();
    // AddFiles may add fewer rows than there are files. The shortfall only sets addFailed, and the
    // batch runs with what was added.
    list.AddFiles(files);
    if (list.Count() - before != static_cast<int>(files.size()))
        addFailed = true;
    // The command ends here only when nothing at all could be added.
    if (list.Count() == 0) {
        std::cerr << "error: no file could be added\n";
        return 1;
    }
    try {
        // ApplyOptions throws TUsageError at the first bad option of any row.
        for (int row = 0; row < list.Count(); ++row)
            ApplyOptions(list, row, r, category, profile);
        // CombinesJobs below and in CheckOutputs is asked only after the action is set.
        list.ActionIndex = action;
        if (!r.SaveTarget.empty()) {
            // The saved target is taken from the first job's profile.
            const TOneFile& first = list.GetOneFile(0);
            SaveOwnTarget(FileBesideSettings(kOwnTargetsFileName), *first.Opcje.Profile, r.SaveTarget,
                          IsSoundOnlyJob(first));
        }
        // CheckedCount counts only checked rows, so, for example, a CD with a single chosen track
        // cannot be joined.
        if (list.CombinesJobs() && list.CheckedCount() < 2)
            throw TUsageError("--action " + r.Action + " needs at least two files");
        CheckOutputs(list, r);
    } catch (const TUsageError& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {  // the own targets' file could not be read or written
        std::cerr << "error: --save-target: " << e.what() << "\n";
        return 1;
    }

    TSubtitleRenderer renderer;
    renderer.Settings = settings.Subtitles;
    renderer.NapisyCzasChange();
    front.Overwrite = r.Overwrite;
    front.BeginBatch(*atOnce);
    // --print-options always runs one job at a time, because the printing hooks into the driver's
    // BeforeEngineStarts.
    if (!r.PrintOptions && RunsJobsAtOnce(list, *atOnce)) {
        TParallelBatch batch(list, catalogue, front, settings, renderer, *atOnce, QtMainThreadInvoker());
        // Follows the shell convention of 128 plus the signal, for example 130 after SIGINT
        // (signal 2).
        if (int signal = RunBatch(batch, front))
            return 128 + signal;
        // Success needs every source added, at least one outcome, and every outcome completed.
        bool ok = !addFailed && !batch.Outcomes().empty();
        for (const auto& outcome : batch.Outcomes())
            ok = ok && outcome.Completed;
        return ok ? 0 : 1;
    }
    TAVConverter engine;
    // The outputs were checked above: one that exists is replaced only with --overwrite, and nothing is
    // written while printing the options.
    front.Overwrite = r.Overwrite || r.PrintOptions;
    TBatchDriver driver(list, engine, front, settings, renderer, QtMainThreadInvoker());
    int printed = 0;
    if (r.PrintOptions)
        driver.BeforeEngineStarts = [&](const TAVConverter& filled, const TOverlayJob& overlay) {
            // CurrentJob is mapped to its row, as in the front end's Draw.
            const int row = list.GetListaPoz(list.CurrentJob);
            const TOneFile& job = list.GetOneFile(row);
            nlohmann::json line = {{"row", row},
                                   {"source", job.FileName},
                                   {"to", job.ConvertTo},
                                   {"engine", EngineOptionsJson(filled)},
                                   {"overlay", OverlayJson(overlay, job, renderer.Settings)}};
            std::cout << line.dump() << "\n" << std::flush;
            ++printed;
            // Returning false goes with printing only: the status check below expects at least one
            // printed line and no outcomes.
            return false;
        };
    if (int signal = RunBatch(driver, engine, front))
        return 128 + signal;
    if (r.PrintOptions)
        return !addFailed && !driver.Refused() && printed > 0 && driver.Outcomes().empty() ? 0 : 1;
    // A refusal by the driver fails the run, as does any job that did not complete.
    bool ok = !addFailed && !driver.Refused() && !driver.Outcomes().empty();
    for (const auto& outcome : driver.Outcomes())
        ok = ok && outcome.Completed;
    return ok ? 0 : 1;
}
