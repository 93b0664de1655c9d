// SPDX-License-Identifier: GPL-3.0-or-later
#include "DvdFixture.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

namespace dvdfixture {

namespace {

namespace fs = std::filesystem;

// Scratch holds a function-local static, so the first call creates one temporary folder for the
// whole process and every later call returns that same folder. It is destroyed only at process
// exit, which is why files handed out by ScratchFile outlive any single test.
testsupport::TempDir& Scratch()
{
    static testsupport::TempDir dir;
    return dir;
}

// An MPEG-2 program stream ready for dvdauthor: 352x288 PAL video, one AC3 stream per language.
bool EncodeTitle(const std::string& path, const AuthoredTitle& t)
{
    // Every lavfi source gets the same duration string, so the video and each audio stream all
    // last the title's length in whole seconds.
    const std::string dur = std::to_string(t.seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=" + dur};
    // Input 0 is the video, so the audio source for language i is input i + 1. Its tone is 440 *
    // (i + 1) Hz: the first stream is 440 Hz and the second is 880 Hz.
    for (size_t i = 0; i < t.audioLangs.size(); ++i)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "sine=frequency=" + std::to_string(440 * (i + 1)) + ":sample_rate=48000:duration=" + dur});
    // The maps take the video from input 0, then one audio stream from each sine input in language
    // order, so output audio stream i belongs to audioLangs[i].
    args.insert(args.end(), {"-map", "0:v"});
    for (size_t i = 0; i < t.audioLangs.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i + 1) + ":a"});
    // With -g 12 at 25 frames per second, a GOP starts every 0.48 s.
    args.insert(args.end(), {"-c:v", "mpeg2video", "-b:v", "800k", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p",
                             "-aspect", "4:3", "-c:a", "ac3", "-b:a", "128k"});
    // The channel count is set per output audio stream from AudioChannels: stream 0 gets 2 and
    // later streams get 1, which is what lets a test see which stream was picked.
    for (size_t i = 0; i < t.audioLangs.size(); ++i)
        args.insert(args.end(), {"-ac:a:" + std::to_string(i), std::to_string(AudioChannels(int(i)))});
    args.insert(args.end(), {"-f", "dvd", path});
    return testsupport::Ffmpeg(args);
}

// Muxes a subpicture stream (one caption, a white box, from 0.5 s to 1.5 s) into the program stream.
bool AddSubpictures(const std::string& mpg, int stream)
{
    // All side files are named after the program stream, so each title's PNG, XML and temporary
    // output sit beside its .mpg.
    const std::string png = mpg + ".png", xml = mpg + ".xml", out = mpg + ".sub";
    if (!testsupport::Ffmpeg({"-f", "lavfi", "-i",
                              "color=c=black:s=352x288,drawbox=x=50:y=200:w=100:h=30:color=white:t=fill", "-frames:v",
                              "1", "-pix_fmt", "rgb24", png}))
        return false;
    // The XML describes one caption shown from 0.5 s to 1.5 s using the PNG just drawn, with black
    // declared transparent so only the white box remains.
    std::ofstream(xml) << "<subpictures><stream><spu start=\"00:00:00.50\" end=\"00:00:01.50\" image=\"" << png
                       << "\" transparent=\"000000\" /></stream></subpictures>\n";
    // spumux reads the program stream on stdin and writes on stdout, hence the shell. The result
    // goes to a .sub file and replaces the .mpg only when spumux succeeds (&&).
    auto r = testsupport::Run({"sh", "-c",
                               "spumux -s " + std::to_string(stream) + " '" + xml + "' < '" + mpg + "' > '" + out +
                                   "' && mv '" + out + "' '" + mpg + "'"});
    // The EXPECT reports spumux's stderr in the calling test, and the returned bool lets Author
    // stop early.
    EXPECT_EQ(r.exitCode, 0) << "spumux failed: " << r.err;
    return r.exitCode == 0;
}

// Each chapter start becomes "0:SS", padded below 10 s, and the starts are joined with commas: {0,
// 2, 4} gives "0:00,0:02,0:04". The same string feeds dvdauthor's chapters attribute and the
// recipe.
std::string ChapterList(const AuthoredTitle& t)
{
    std::string list;
    for (int s : t.chapterStarts) {
        if (!list.empty())
            list += ",";
        list += "0:" + std::string(s < 10 ? "0" : "") + std::to_string(s);
    }
    return list;
}

bool Author(const fs::path& dir)
{
    // Set on this process so that dvdauthor and spumux, started as children, inherit PAL.
    setenv("VIDEO_FORMAT", "PAL", 1);  // dvdauthor and spumux
    // The disc gets an empty menu manager and one title set per authored title, in DiscTitles
    // order, so title numbers follow that order.
    std::string xml = "<dvdauthor dest=\"" + (dir / "disc").string() + "\">\n  <vmgm />\n";
    const auto& titles = DiscTitles();
    for (size_t i = 0; i < titles.size(); ++i) {
        const AuthoredTitle& t = titles[i];
        std::string mpg = (dir / ("title" + std::to_string(i + 1) + ".mpg")).string();
        if (!EncodeTitle(mpg, t))
            return false;
        // One spumux pass per subpicture language, using stream number k, after the title has been
        // encoded.
        for (size_t k = 0; k < t.subpictureLangs.size(); ++k)
            if (!AddSubpictures(mpg, int(k)))
                return false;
        xml += "  <titleset><titles>\n    <video format=\"pal\" aspect=\"4:3\" />\n";
        for (const auto& lang : t.audioLangs)
            xml += "    <audio lang=\"" + lang + "\" />\n";
        for (const auto& lang : t.subpictureLangs)
            xml += "    <subpicture lang=\"" + lang + "\" />\n";
        xml += "    <pgc><vob file=\"" + mpg + "\" chapters=\"" + ChapterList(t) + "\" /></pgc>\n";
        xml += "  </titles></titleset>\n";
    }
    xml += "</dvdauthor>\n";
    std::ofstream(dir / "dvd.xml") << xml;

    auto r = testsupport::Run({"dvdauthor", "-x", (dir / "dvd.xml").string()});
    EXPECT_EQ(r.exitCode, 0) << "dvdauthor failed: " << r.err;
    if (r.exitCode != 0)
        return false;
    // The ISO is built from the same authored folder, so folder and image carry identical titles.
    r = testsupport::Run({"genisoimage", "-quiet", "-dvd-video", "-V", "MOVELTA", "-o", (dir / "disc.iso").string(),
                          (dir / "disc").string()});
    EXPECT_EQ(r.exitCode, 0) << "genisoimage failed: " << r.err;
    if (r.exitCode != 0)
        return false;
    // The intermediate program streams are removed only after both tools succeed. On failure the
    // folder is left without a "complete" marker and the next AuthorOnce wipes it.
    for (size_t i = 0; i < titles.size(); ++i)
        fs::remove(dir / ("title" + std::to_string(i + 1) + ".mpg"));
    return true;
}

// Every test runs in its own process: the disc is authored once beside the test program, under a name
// that changes with the recipe, and reused by the later processes (a lock keeps parallel runs apart).
Disc AuthorOnce()
{
    // The recipe lists every title's length, chapter list and languages; title 1 adds
    // "|6:0:00,0:02,0:04,aen,sen". Changing DiscTitles changes the recipe and so the folder name,
    // which forces fresh authoring.
    std::string recipe = "v2";
    for (const auto& t : DiscTitles()) {
        recipe += "|" + std::to_string(t.seconds) + ":" + ChapterList(t);
        for (const auto& l : t.audioLangs)
            recipe += ",a" + l;
        for (const auto& l : t.subpictureLangs)
            recipe += ",s" + l;
    }
    // The folder lives next to the test executable, located through /proc/self/exe. Reuse across
    // processes relies on std::hash giving the same value for the same recipe in every run.
    const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path() /
                         ("dvd-fixture-" + std::to_string(std::hash<std::string>{}(recipe) % 1000000007));
    // The exclusive flock makes a parallel process wait until the disc is authored. If the lock
    // file cannot be opened, authoring goes ahead without it.
    int lock = open((dir.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock >= 0)
        flock(lock, LOCK_EX);
    // "complete" is written only after Author succeeds, so a folder left half-made by a failed or
    // killed run is removed and authored again.
    bool ready = fs::exists(dir / "complete");
    if (!ready) {
        std::error_code ec;
        // The error_code overload keeps a missing folder from throwing.
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        ready = Author(dir);
        if (ready)
            std::ofstream(dir / "complete") << recipe << "\n";
    }
    // Closing the descriptor releases the flock for waiting processes.
    if (lock >= 0)
        close(lock);
    // An empty Disc signals failure to SharedDisc.
    if (!ready)
        return {};
    return {(dir / "disc").string(), (dir / "disc.iso").string()};
}

}  // namespace

// Stream index 0 is stereo and every other index is mono.
int AudioChannels(int stream)
{
    return stream == 0 ? 2 : 1;
}

// The static is built on first call, and its order fixes title numbers 1, 2 and 3 on the disc.
const std::vector<AuthoredTitle>& DiscTitles()
{
    static const std::vector<AuthoredTitle> titles = {
        {6, {0, 2, 4}, {"en"}, {"en"}},
        {4, {0, 2}, {"en", "de"}, {}},
        {2, {0}, {"fr"}, {}},
    };
    return titles;
}

const Disc& SharedDisc()
{
    // AuthorOnce runs only on the first call in a process. The EXPECT runs on every call, so each
    // test that uses a failed disc fails too.
    static const Disc disc = AuthorOnce();
    EXPECT_FALSE(disc.folder.empty()) << "the DVD fixture could not be authored";
    return disc;
}

// Chapter durations are in 90 kHz ticks, so 180000 ticks add 2 s. The range is 1-based and
// inclusive, and at() throws for a chapter the title does not have.
double RangeSeconds(const TDvdTitleDesc& title, int chapter, int through)
{
    double seconds = 0;
    for (int i = chapter; i <= through; ++i)
        seconds += double(title.list_chapter.at(size_t(i - 1)).duration) / 90000.0;
    return seconds;
}

// The returned path lies inside the process-wide scratch folder. Nothing is created there, so the
// caller makes the file or folder.
std::string ScratchFile(const std::string& name)
{
    return Scratch().file(name);
}

}  // namespace dvdfixture
