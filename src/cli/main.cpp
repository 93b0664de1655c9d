// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli: the headless front end of Movelta.
//   movelta-cli profiles
//   movelta-cli probe [--json] [--thumbnail DIR] FILE...
//   movelta-cli dvd PATH
//   movelta-cli convert [options] FILE...
//   movelta-cli convert --print-options [options] FILE...   (what each job would be run with, as JSON)
//   movelta-cli convert [options] --dvd PATH --title N [--chapters A-B] [--dvd-audio K]
//   movelta-cli cd PATH
//   movelta-cli convert [options] --cd PATH [--tracks 1,3-5] [--output-dir DIR]
//   movelta-cli convert --jobs N|auto [options] FILE...   (several jobs at once)
//   movelta-cli run [--overwrite] [--save-states FILE] [--json] [--jobs N|auto] LIST   (the checked jobs of a
//                                                                                     saved list)
//   movelta-cli run [--overwrite] [--json] --job K LIST   (its K-th checked job alone)
//   movelta-cli run --count LIST                           (how many checked jobs it has)
#include "CdCommand.h"
#include "ConvertCommand.h"
#include "DvdCommand.h"
#include "ProbeCommand.h"
#include "RunCommand.h"

#include <CLI/CLI.hpp>

#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Text is drawn into frames (subtitles, watermark) through QtGui without any window: no display is
// needed. Only the commands that convert pay for it.
std::unique_ptr<QCoreApplication> StartGuiApplication(int& argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Outside a desktop session (scripts, services, root shells) there is no runtime folder; give Qt
    // a private one instead of a warning on every run.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/runtime-movelta-" + std::to_string(getuid());
        struct stat st {};
        if ((mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST) && stat(runtime.c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0700)
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    return std::make_unique<QGuiApplication>(argc, argv);
}

// The application object of a command that converted, kept to the end of the process. Destroying it
// makes Qt's font database load fontconfig's whole configuration only to let it go again (about 25
// million instructions, a tenth of a short job's start and end), and the process ends right after.
QCoreApplication* keptApplication = nullptr;

int KeepingTheApplication(std::unique_ptr<QCoreApplication>& app, int status)
{
    keptApplication = app.release();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName("Movelta");
    QCoreApplication::setApplicationName("Movelta PRO");

    CLI::App cli{"Movelta batch audio/video converter (command line)", "movelta-cli"};
    cli.require_subcommand(1);

    auto* profiles = cli.add_subcommand("profiles", "List the offered conversion targets");

    auto* probe = cli.add_subcommand("probe", "Show what media files contain");
    bool json = false;
    std::vector<std::string> probeFiles;
    probe->add_flag("--json", json, "Write JSON");
    std::string thumbnailFolder;
    probe->add_option("--thumbnail", thumbnailFolder,
                      "Also decode each file's first picture and write it into this folder as NAME.png");
    probe->add_option("FILE", probeFiles, "Media files")->required();

    auto* dvd = cli.add_subcommand("dvd", "List the titles of a DVD (device, VIDEO_TS folder or ISO image)");
    std::string dvdPath;
    dvd->add_option("PATH", dvdPath, "The DVD")->required();

    auto* cd =
        cli.add_subcommand("cd", "List the tracks of an audio CD (a drive such as /dev/sr0, or a .cue/.toc image)");
    std::string cdPath;
    cd->add_option("PATH", cdPath, "The drive or image")->required();

    auto* convert = cli.add_subcommand("convert", "Convert files as checked jobs of one batch");
    TConvertRequest r;
    int rotate = 0, audioStream = 0, volume = 0, opacity = 0, loudness = 0;
    std::string watermark;
    convert->add_option("FILE", r.Files, "Media files");
    auto* optDvd = convert->add_option("--dvd", r.Dvd, "A DVD title as the job: the DVD");
    convert->add_option("--title", r.Title, "Title number (with --dvd)")->needs(optDvd);
    convert->add_option("--chapters", r.Chapters, "Chapter range A-B (with --dvd)")->needs(optDvd);
    convert->add_option("--dvd-audio", r.DvdAudio, "Audio stream of the title, from 0 (with --dvd)")->needs(optDvd);
    auto* optCd =
        convert->add_option("--cd", r.Cd, "An audio CD as the jobs, one per track: a drive or a .cue/.toc image");
    convert->add_option("--tracks", r.Tracks, "Tracks to convert, such as 1,3-5 (with --cd; default: all)")
        ->needs(optCd);
    convert
        ->add_option("--output-dir", r.OutputDir, "Folder of the tracks' files (with --cd; default: the current one)")
        ->needs(optCd);
    optCd->excludes(optDvd);
    convert->add_option("--to", r.To, "Conversion target \"Category-Description\"");
    convert->add_option("--action", r.Action, "convert, join-copy, join-encode or add-audio")
        ->check(CLI::IsMember({"convert", "join-copy", "join-encode", "add-audio"}));
    convert->add_option("--output", r.Output, "Output file of the first job")->excludes(optCd);
    convert->add_flag("--overwrite", r.Overwrite, "Replace output files that exist");
    convert->add_option("--trim", r.Trim, "START,STOP in milliseconds");
    convert->add_option("--crop", r.Crop, "L,R,T,B in pixels");
    auto* optRotate = convert->add_option("--rotate", rotate, "Rotation in degrees");
    convert->add_flag("--hflip", r.HFlip, "Mirror left to right");
    convert->add_flag("--vflip", r.VFlip, "Turn upside down");
    convert->add_option("--size", r.Size, "Frame size WxH");
    convert->add_option("--fps", r.Fps, "Frame rate: Auto,14.99,20,23.97,24,25,29.97,30");
    convert->add_option("--aspect", r.Aspect, "Aspect: Auto,4:3,16:9,37:20,47:20");
    auto* optAudioStream = convert->add_option("--audio-stream", audioStream, "Source audio stream (from 0)");
    auto* optVolume = convert->add_option("--volume", volume, "Volume 0..255 (255 unchanged)");
    convert->add_option("--save-target", r.SaveTarget, "Keep the first job's settings as an own target of this name");
    auto* optLoudness =
        convert->add_option("--loudness", loudness, "Level the loudness to LUFS (-23 broadcast, -16, -14 streaming)");
    convert->add_flag("--no-audio", r.NoAudio, "Convert without sound");
    convert->add_flag("--no-video", r.NoVideo, "Convert without picture");
    convert->add_option("--subtitles", r.Subtitles, "Subtitle file burnt into the picture");
    convert->add_flag("--no-subtitles", r.NoSubtitles, "No subtitles");
    auto* optWatermark = convert->add_option("--watermark", watermark, "Watermark text");
    auto* optNoWatermark = convert->add_flag("--no-watermark", r.NoWatermark, "No watermark");
    auto* optOpacity = convert->add_option("--watermark-opacity", opacity, "Watermark opacity in percent (1..100)");
    optWatermark->excludes(optNoWatermark);
    convert->add_option("--jobs", r.Jobs,
                        "Jobs converting at once: a number, or auto (sound-only jobs as many as the cores, "
                        "jobs with picture one at a time; default 1)");
    convert->add_flag("--print-options", r.PrintOptions,
                      "Convert nothing: write each job's engine settings and overlay as a line of JSON");

    auto* run = cli.add_subcommand("run", "Convert the checked jobs of a saved job list, each to its own target");
    TRunRequest runRequest;
    run->add_option("LIST", runRequest.List, "The job list (one JSON object per line)")->required();
    run->add_flag("--overwrite", runRequest.Overwrite, "Replace output files that exist");
    run->add_option("--save-states", runRequest.SaveStates,
                    "Write the list with each job's state to this file (the list itself is not written)");
    run->add_flag("--json", runRequest.Json, "Write one JSON result line per job");
    run->add_option("--jobs", runRequest.Jobs,
                    "Jobs converting at once: a number, or auto (sound-only jobs as many as the cores, "
                    "jobs with picture one at a time; default 1)");
    int jobNumber = 0;
    auto* optJob = run->add_option("--job", jobNumber,
                                   "Convert only the K-th checked job of the list (from 1), whatever --jobs says");
    auto* optCount = run->add_flag("--count", runRequest.Count, "Print the number of checked jobs and convert nothing");
    optJob->excludes(optCount);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }

    // Listing and probing need no application object; the catalogue reads the settings' folder, and
    // converting draws text.
    std::unique_ptr<QCoreApplication> app;
    if (*convert || *run)
        app = StartGuiApplication(argc, argv);
    else if (*profiles)
        app = std::make_unique<QCoreApplication>(argc, argv);

    if (*profiles)
        return ListProfiles();
    if (*probe)
        return ProbeFiles(probeFiles, json, thumbnailFolder);
    if (*dvd)
        return ListDvd(dvdPath);
    if (*cd)
        return ListCd(cdPath);
    if (*run) {
        if (*optJob)
            runRequest.Job = jobNumber;
        return KeepingTheApplication(app, RunJobList(runRequest));
    }
    if (r.Files.empty() && r.Dvd.empty() && r.Cd.empty()) {
        std::cerr << "convert: FILE, --dvd or --cd is required\n";
        return 2;
    }
    if (*optRotate)
        r.Rotate = rotate;
    if (*optAudioStream)
        r.AudioStream = audioStream;
    if (*optVolume)
        r.Volume = volume;
    if (*optLoudness)
        r.Loudness = loudness;
    if (*optOpacity)
        r.WatermarkOpacity = opacity;
    if (*optWatermark)
        r.Watermark = watermark;
    return KeepingTheApplication(app, RunConvert(r));
}
