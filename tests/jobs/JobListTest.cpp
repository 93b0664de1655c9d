// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobList.h"

#include "jobs/OutputNaming.h"
#include "profiles/AVProfile.h"
#include "profiles/ProfileCatalogue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

using namespace testsupport;

namespace {

// Stands in for the user interface. It records every message and save-dialog suggestion the job
// list raises, and answers the save and folder dialogs from its public fields. Tests set the
// fields before a call and read the vectors after it.
class FakeFrontEnd : public IFrontEnd {
public:
    // Each ShowMessage text, in call order. Tests compare its size to count refusals and read the
    // latest entry with back().
    std::vector<std::string> messages;
    std::vector<std::string> suggestions;  // save dialog suggestions, in order
    bool cancelSave = false;
    std::string saveAnswer;  // empty: accept the suggestion
    // Returned by FolderDialog; an empty value makes the dialog report cancel.
    std::string folderAnswer;

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool SaveDialog(const std::string& suggestion, const std::string& filter, const std::string& defaultExtension,
                    std::string& chosen) override
    {
        // The record joins suggestion, filter and default extension, e.g. "…/clip_(Movelta_1).mkv
        // [.mkv|*.mkv] [*.mkv]", so one comparison checks all three. It is pushed before the
        // cancel check, so cancelled dialogs are still counted.
        suggestions.push_back(suggestion + " [" + filter + "] [" + defaultExtension + "]");
        if (cancelSave)
            return false;
        // With no scripted answer the suggestion itself is taken, so tests that only count
        // suggestions still get the job added.
        chosen = saveAnswer.empty() ? suggestion : saveAnswer;
        return true;
    }
    bool FolderDialog(std::string& chosen) override
    {
        chosen = folderAnswer;
        // The result follows the answer: an empty folderAnswer returns false, and AddFolder then
        // adds nothing.
        return !folderAnswer.empty();
    }
    // Counts ProcessPendingEvents calls; the folder test expects one per added file, 2 for two
    // files.
    int pendingEvents = 0;
    void ProcessPendingEvents() override { ++pendingEvents; }
};

// Builds a profile of type P, fills category, description and extension, and hands it to the list.
// It returns the pointer so the caller can set format-specific fields afterwards.
template <class P>
P* AddProfile(TAVProfileList& list, const std::string& category, const std::string& description, const std::string& ext)
{
    auto* p = new P;
    p->Category = category;
    p->Description = description;
    // The extraction profile passes "extract" rather than a dotted extension. The extraction test
    // shows that its output extension is taken from the chosen audio stream instead.
    p->SetExtension(ext);
    list.AddProfile(p);
    return p;
}

// A small catalogue in the shape of the built-in one.
struct Catalogue {
    TAVProfileList list;
    Catalogue()
    {
        // Three categories, but no profile is filed under IPad; the menu test relies on that to
        // show a category click that sets the conversion to the bare category name.
        list.Categories = TStringList{"Video", "Audio", "IPad"};
        // First video profile, so the default conversion "Video-Matroska Video" resolves to it;
        // the bitrate 1200 lets AddFile's test confirm that the job's profile came from here.
        auto* mkv = AddProfile<TAVCustomVideoProfile>(list, "Video", "Matroska Video", ".mkv");
        mkv->Format = TCustomAVFormat::F_MKV;
        mkv->VideoBitrate = 1200;
        AddProfile<TAVCustomVideoProfile>(list, "Video", "MP4 Video", ".mp4");
        // Bitrate 128 and a single option line: after an edit to 320, choosing MP3 again must
        // bring back exactly these values.
        auto* mp3 = AddProfile<TAVCustomAudioProfile>(list, "Audio", "MP3 Audio", ".mp3");
        mp3->AudioEncoder = TCustomAudioEncoder::MP3;
        mp3->AudioBitrate = 128;
        mp3->Options = TStringList{"AudioChannels=Auto,mono,stereo"};
        AddProfile<TAVCustomAudioProfile>(list, "Audio", "Extract Audio Stream", "extract");
        // Empty category: the profile is in the list but appears in no menu; the built-in
        // catalogue test counts only profiles with a category as offered.
        AddProfile<TAVCustomAudioProfile>(list, "", "Hidden", ".wav");
    }
};

// Each test gets its own temporary folder, fake front end, catalogue and job list, so no state
// carries between tests.
struct JobListTest : ::testing::Test {
    TempDir dir;
    FakeFrontEnd ui;
    Catalogue catalogue;
    // Declared after ui and catalogue because members are initialised in declaration order; both
    // must exist when TJobList is constructed from them.
    TJobList jobs{ui, catalogue.list};

    // Writes a half-second 64x48 clip, with or without a video stream, into the test folder. It
    // uses EXPECT because an ASSERT cannot return from a non-void function, so on failure the path
    // is still returned and the later AddFile fails.
    std::string Clip(const std::string& name, bool video = true)
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(MakeClip(path, {.seconds = 0.5, .width = 64, .height = 48, .video = video}));
        return path;
    }
    // Creates or overwrites a one-byte file. That is enough where only existence or the name
    // matters, such as output numbering, subtitle lookup or folder masks, but it is no playable
    // media.
    void Touch(const std::string& path) { std::ofstream(path) << "x"; }
};

}  // namespace

TEST_F(JobListTest, AddFileNamesTheOutputAndNumbersWhenItExists)
{
    std::string clip = Clip("clip.avi");
    ASSERT_TRUE(jobs.AddFile(clip));
    ASSERT_EQ(jobs.Count(), 1);
    const TOneFile& job = jobs.GetOneFile(0);
    EXPECT_EQ(job.ConvertTo, "Video-Matroska Video");
    // The output is the source's stem plus "_(Movelta)" and the profile's extension, in the
    // source's folder.
    EXPECT_EQ(job.Opcje.OutputFile, dir.file("clip_(Movelta).mkv"));
    EXPECT_EQ(job.Opcje.OutputChosen, 1);
    EXPECT_EQ(job.ListKey, 999);
    EXPECT_EQ(job.Volume, 255);
    EXPECT_EQ(job.VideoEdit.FrameSize, "Auto");
    EXPECT_EQ(job.Duration, job.Source.Duration);
    ASSERT_TRUE(job.Opcje.Profile);
    EXPECT_EQ(job.Opcje.Profile->Description, "Matroska Video");
    EXPECT_EQ(job.Opcje.Profile->VideoBitrate, 1200);
    EXPECT_TRUE(jobs.Row(0).Checked);
    EXPECT_EQ(jobs.Row(0).Caption, " " + clip);
    // Five sub-items: the bare file name, the duration text, and the conversion at index 4. The
    // 0.5 s clip shows as "00:00:00".
    ASSERT_EQ(jobs.Row(0).SubItems.size(), 5u);
    EXPECT_EQ(jobs.Row(0).SubItems[0], "clip.avi");
    EXPECT_EQ(jobs.Row(0).SubItems[1], "00:00:00");
    EXPECT_EQ(jobs.Row(0).SubItems[4], "Video-Matroska Video");
    EXPECT_EQ(jobs.Selected(), 0);
    // Without SaveAsk or an optical source, no save dialog is raised.
    EXPECT_TRUE(ui.suggestions.empty());

    // Once the plain name is on disk, the number goes inside the parentheses: _(Movelta_1), then
    // _(Movelta_2) after that file exists too.
    Touch(dir.file("clip_(Movelta).mkv"));
    // The list is emptied between adds because adding the same path again would be refused as a
    // duplicate.
    jobs.RemoveAll();
    ASSERT_TRUE(jobs.AddFile(clip));
    EXPECT_EQ(jobs.GetOneFile(0).Opcje.OutputFile, dir.file("clip_(Movelta_1).mkv"));
    Touch(dir.file("clip_(Movelta_1).mkv"));
    jobs.RemoveAll();
    ASSERT_TRUE(jobs.AddFile(clip));
    EXPECT_EQ(jobs.GetOneFile(0).Opcje.OutputFile, dir.file("clip_(Movelta_2).mkv"));
}

TEST_F(JobListTest, OutputNamesAreUniqueAcrossTheList)
{
    // Same base name, other extensions: without the list, both would be named clip_(Movelta).mkv.
    ASSERT_TRUE(jobs.AddFile(Clip("clip.mp4")));
    ASSERT_TRUE(jobs.AddFile(Clip("clip.webm")));
    // All three sources share the stem and folder, so only the list-wide check yields _1 and _2;
    // none of the outputs exist on disk.
    ASSERT_TRUE(jobs.AddFile(Clip("clip.avi")));
    EXPECT_EQ(jobs.GetOneFile(0).Opcje.OutputFile, dir.file("clip_(Movelta).mkv"));
    EXPECT_EQ(jobs.GetOneFile(1).Opcje.OutputFile, dir.file("clip_(Movelta_1).mkv"));
    EXPECT_EQ(jobs.GetOneFile(2).Opcje.OutputFile, dir.file("clip_(Movelta_2).mkv"));
    // Choosing the output again keeps the job's own name free of the others.
    jobs.ChooseOutput(1, "Video", "Matroska Video");
    EXPECT_EQ(jobs.GetOneFile(1).Opcje.OutputFile, dir.file("clip_(Movelta_1).mkv"));
    // A listed source named like a generated output is not written over either, even when it is
    // not on disk at the moment (a removable drive, a file being moved).
    std::string lookalike = Clip("song_(Movelta).mp3", false);
    ASSERT_TRUE(jobs.AddFile(lookalike));
    // Deleted after listing, the look-alike still reserves its name, because the check covers
    // listed sources and not just files on disk.
    fs::remove(lookalike);
    ASSERT_TRUE(jobs.AddFile(Clip("song.wav", false)));
    // Row 4 is the audio-only song.wav, which goes to MP3. Its plain name equals the listed
    // look-alike in row 3, hence _1.
    EXPECT_EQ(jobs.GetOneFile(4).Opcje.OutputFile, dir.file("song_(Movelta_1).mp3"));
}

TEST_F(JobListTest, SourceAtFindsSourcesThroughLinksAndRelativePaths)
{
    std::string clip = Clip("clip.mp4");
    ASSERT_TRUE(jobs.AddFile(clip));
    std::string subtitles = dir.file("clip.srt");
    Touch(subtitles);
    // Registering the subtitle file on job 0 makes SourceAt find it as well.
    jobs.SetSubtitleFile(0, subtitles);
    fs::create_directory(dir.file("sub"));
    fs::create_symlink(clip, dir.file("link.mp4"));
    // The working directory is sub/ for this scope. So "../clip.mp4" reaches the listed clip,
    // while the bare "clip.mp4" means sub/clip.mp4, which is not listed.
    CurrentDirScope inside(dir.file("sub"));
    // A symlink, a relative path and a path through ".." all lead to the listed file and must be
    // found.
    for (const std::string& same : {clip, dir.file("link.mp4"), std::string("../clip.mp4"), dir.file("sub/../clip.mp4"),
                                    std::string("../clip.srt")})
        EXPECT_FALSE(jobs.SourceAt(same).empty()) << same;
    // An output name, a relative name that points elsewhere, and an unlisted file all give an
    // empty string.
    for (const std::string& other : {dir.file("clip_(Movelta).mkv"), std::string("clip.mp4"), dir.file("new.mp4")})
        EXPECT_EQ(jobs.SourceAt(other), "") << other;
}

TEST_F(JobListTest, DuplicatePathsAreRefusedCaseSensitively)
{
    std::string clip = Clip("clip.avi");
    std::string upper = dir.file("CLIP.avi");
    // A separate copy whose name differs only in letter case, so the second add below is a
    // different file and not a duplicate.
    std::filesystem::copy_file(clip, upper);
    ASSERT_TRUE(jobs.AddFile(clip));
    EXPECT_FALSE(jobs.AddFile(clip));
    ASSERT_EQ(ui.messages.size(), 1u);
    // The text is built from Messages[1], the bare file name and a fixed tail. With the default
    // entry it starts "File"; once the entry is "-", it starts "- CLIP.avi".
    EXPECT_EQ(ui.messages[0], "File clip.avi allready exists in Convert List!");
    EXPECT_EQ(jobs.Count(), 1);
    // A path that differs only in letter case is accepted as a new job.
    EXPECT_TRUE(jobs.AddFile(upper));
    EXPECT_EQ(jobs.Count(), 2);

    jobs.Messages[1] = "-";  // as a language file without key "01" leaves it
    EXPECT_FALSE(jobs.AddFile(upper));
    EXPECT_EQ(ui.messages.back(), "- CLIP.avi allready exists in Convert List!");
}

TEST_F(JobListTest, SubtitleFileBesideTheSourceLastExtensionWins)
{
    std::string clip = Clip("film.avi");
    // .srt and .ass both exist and .ass is taken; .txt exists too but is not chosen, so only some
    // extensions are tried, and a later match replaces an earlier one.
    Touch(dir.file("film.srt"));
    Touch(dir.file("film.ass"));
    Touch(dir.file("film.txt"));
    ASSERT_TRUE(jobs.AddFile(clip));
    EXPECT_EQ(jobs.GetOneFile(0).SubtitleFile, dir.file("film.ass"));
    // A found subtitle file also switches SubtitleOn to 1.
    EXPECT_EQ(jobs.GetOneFile(0).SubtitleOn, 1);

    std::string bare = Clip("bare.avi");
    ASSERT_TRUE(jobs.AddFile(bare));
    EXPECT_EQ(jobs.GetOneFile(1).SubtitleFile, "");
    EXPECT_EQ(jobs.GetOneFile(1).SubtitleOn, 0);
}

TEST_F(JobListTest, SourceWithoutVideoIsConvertedToMp3WhateverTheDefault)
{
    std::string wav = Clip("song.wav", false);
    // Default asks for MP4 video, but a source with no video stream is given MP3 audio regardless.
    jobs.Default = {"Video", "MP4 Video", "Video-MP4 Video"};
    ASSERT_TRUE(jobs.AddFile(wav));
    const TOneFile& job = jobs.GetOneFile(0);
    EXPECT_EQ(job.ConvertTo, "Audio-MP3 Audio");
    EXPECT_EQ(job.Opcje.OutputFile, dir.file("song_(Movelta).mp3"));
    EXPECT_EQ(job.Source.VideoCount, 0);

    std::string avi = Clip("movie.avi");
    ASSERT_TRUE(jobs.AddFile(avi));
    // A video source follows Default, so the output gets .mp4.
    EXPECT_EQ(jobs.GetOneFile(1).Opcje.OutputFile, dir.file("movie_(Movelta).mp4"));
}

// Music with album art: the cover is a picture stream, but the file is sound.
TEST_F(JobListTest, SourceWithACoverPictureCountsAsSound)
{
    std::string cover = dir.file("cover.png");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32", "-frames:v", "1", cover}));
    jobs.Default = {"Video", "MP4 Video", "Video-MP4 Video"};
    // Each loop pass adds one job, so the counter follows the row of the file just added.
    int row = 0;
    for (const char* name : {"album.flac", "album.mp3"}) {
        SCOPED_TRACE(name);
        std::string song = dir.file(name);
        // The attached_pic disposition marks the copied PNG stream as cover art inside the audio
        // file.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-i", cover, "-map", "0", "-map", "1", "-c:v", "copy",
                            "-disposition:v", "attached_pic", song}));
        ASSERT_TRUE(jobs.AddFile(song));
        const TOneFile& job = jobs.GetOneFile(row++);
        EXPECT_EQ(job.ConvertTo, "Audio-MP3 Audio");
        // The picture is counted under CoverCount and not VideoCount, so the job takes the
        // audio-only conversion despite the video Default.
        EXPECT_EQ(job.Source.VideoCount, 0);
        EXPECT_EQ(job.Source.CoverCount, 1);
    }
}

TEST_F(JobListTest, AlwaysAskSuggestsANumberedNameAndCancelAddsNothing)
{
    std::string clip = Clip("clip.avi");
    // SaveAsk makes every add go through the save dialog.
    jobs.SaveAsk = true;
    ui.cancelSave = true;
    // A cancelled dialog makes AddFile return false and adds no row; with the list empty, Selected
    // gives -1.
    EXPECT_FALSE(jobs.AddFile(clip));
    EXPECT_EQ(jobs.Count(), 0);
    EXPECT_EQ(jobs.Selected(), -1);
    ASSERT_EQ(ui.suggestions.size(), 1u);
    // The suggestion is already numbered (_1) although no output exists on disk, with filter
    // ".mkv|*.mkv" and default "*.mkv".
    EXPECT_EQ(ui.suggestions[0], dir.file("clip_(Movelta_1).mkv") + " [.mkv|*.mkv] [*.mkv]");

    ui.cancelSave = false;
    // A scripted answer replaces the suggested name as the job's output.
    ui.saveAnswer = dir.file("chosen.mkv");
    ASSERT_TRUE(jobs.AddFile(clip));
    EXPECT_EQ(jobs.GetOneFile(0).Opcje.OutputFile, dir.file("chosen.mkv"));
}

TEST_F(JobListTest, SourcesOnAnOpticalDiscAlwaysAsk)
{
    std::string clip = Clip("clip.avi");
    // Listing the test folder as an optical root makes sources inside it ask like SaveAsk.
    jobs.OpticalRoots = {dir.path().string()};
    ASSERT_TRUE(jobs.AddFile(clip));
    ASSERT_EQ(ui.suggestions.size(), 1u);
    // Only the text before the first space, the suggested path, is compared.
    EXPECT_EQ(ui.suggestions[0].substr(0, ui.suggestions[0].find(' ')), dir.file("clip_(Movelta_1).mkv"));

    jobs.OpticalRoots = {dir.path().string() + "-other"};  // a mere prefix of the folder name does not count
    std::string second = Clip("second.avi");
    ASSERT_TRUE(jobs.AddFile(second));
    // Still one suggestion: the second add raised no dialog.
    EXPECT_EQ(ui.suggestions.size(), 1u);
}

TEST_F(JobListTest, UnreadableFilesAreNotAddedAndTheUserIsTold)
{
    std::string junk = dir.file("junk.avi");
    {
        // The inner scope ends the write before the file is probed.
        std::ofstream(junk) << "not a video at all";
    }
    EXPECT_FALSE(jobs.AddFile(junk));
    EXPECT_FALSE(jobs.AddFile(dir.file("missing.avi")));
    EXPECT_EQ(jobs.Count(), 0);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[0].find(junk), std::string::npos);
    // The message names the file and carries the decoder's reason in parentheses.
    EXPECT_NE(ui.messages[0].find("damaged (Invalid data found when processing input)"), std::string::npos);
    // A missing file gets its own fixed text, with the full path.
    EXPECT_EQ(ui.messages[1], "Cannot open " + dir.file("missing.avi") + ": the file does not exist");
}

TEST_F(JobListTest, ExtractionExtensionFollowsTheChosenAudioStream)
{
    struct Case {
        int codecId;
        const char* ext;
    };
    // The file type made for each sound: WMA in ASF, PCM that WAV holds in WAV, any other in Matroska.
    const Case cases[] = {
        {86019, ".ac3"},  {86018, ".aac"}, {86017, ".mp3"},  {65541, ".wav"}, {65536, ".wav"},
        {65537, ".mka"},  {86024, ".wma"}, {86028, ".flac"}, {73728, ".amr"}, {86036, ".rm"},
        {86076, ".opus"}, {86021, ".ogg"}, {86020, ".mka"},
    };
    // ExtractExtension maps a codec id to the file extension listed beside it in the table.
    for (const Case& c : cases)
        EXPECT_EQ(ExtractExtension(c.codecId), c.ext) << c.codecId;

    // On a job: the extension comes from the stream the job converts, not the first one.
    std::string mkv = dir.file("two.mkv");
    // One video stream and two audio streams from the same tone, the first encoded as AAC and the
    // second as AC-3.
    ASSERT_TRUE(Ffmpeg({"-f",     "lavfi", "-i",     "testsrc2=size=64x48:d=0.5",
                        "-f",     "lavfi", "-i",     "sine=d=0.5",
                        "-map",   "0",     "-map",   "1",
                        "-map",   "1",     "-c:v",   "mpeg4",
                        "-c:a:0", "aac",   "-c:a:1", "ac3",
                        mkv}));
    ASSERT_TRUE(jobs.AddFile(mkv));
    // Audio streams count from 0, so 1 picks the AC-3 stream; the expected .ac3 rather than .aac
    // shows the chosen stream decides.
    jobs.GetOneFile(0).AudioStream = 1;
    jobs.ChooseOutput(0, "Audio", "Extract Audio Stream");
    EXPECT_EQ(jobs.GetOneFile(0).Opcje.OutputFile, dir.file("two_(Movelta).ac3"));
    EXPECT_EQ(jobs.GetOneFile(0).ConvertTo, "Audio-Extract Audio Stream");
    // The row's conversion column is updated along with the job.
    EXPECT_EQ(jobs.Row(0).SubItems[4], "Audio-Extract Audio Stream");
}

TEST_F(JobListTest, OutputMenuOfARowChecksItsCurrentOutput)
{
    ASSERT_TRUE(jobs.AddFile(Clip("clip.avi")));
    ASSERT_TRUE(jobs.AddFile(Clip("song.wav", false)));
    // OutputMenuFor returns the ConvertTo menu for a video row and AudioOnly for an audio row. It
    // also selects that row and checks the category and profile items matching the job's
    // conversion.
    TConvertMenus menus = BuildConvertMenus(catalogue.list);
    TMenuItem& video = jobs.OutputMenuFor(0, menus);
    EXPECT_EQ(&video, &menus.ConvertTo);
    EXPECT_EQ(jobs.Selected(), 0);
    EXPECT_TRUE(video.Items[0].Checked);
    EXPECT_TRUE(video.Items[0].Items[0].Checked);  // Matroska Video
    // MP4 Video, the second item, stays unchecked.
    EXPECT_FALSE(video.Items[0].Items[1].Checked);
    TMenuItem& audio = jobs.OutputMenuFor(1, menus);
    EXPECT_EQ(&audio, &menus.AudioOnly);
    EXPECT_TRUE(audio.Items[0].Checked);
    EXPECT_TRUE(audio.Items[0].Items[0].Checked);  // MP3 Audio
}

TEST_F(JobListTest, ChoosingAnOutputReplacesTheWorkingCopy)
{
    std::string clip = Clip("clip.avi");
    ASSERT_TRUE(jobs.AddFile(clip));
    TOneFile& job = jobs.GetOneFile(0);
    jobs.ChooseOutput(0, "Audio", "MP3 Audio");
    // The job's working profile, held here so it can be edited and then compared against its
    // replacement.
    auto first = job.Opcje.Profile;
    first->AudioBitrate = 320;  // an edit in the audio dialog
    // "&Audio" carries a menu accelerator and still matches the Audio category, as the resulting
    // "Audio-MP3 Audio" shows.
    jobs.ChooseOutput(0, "&Audio", "MP3 Audio");
    ASSERT_TRUE(job.Opcje.Profile);
    // A new copy is made from the catalogue rather than reused, so the edited bitrate 320 falls
    // back to 128 and the single option line is restored.
    EXPECT_NE(job.Opcje.Profile, first);
    EXPECT_EQ(job.Opcje.Profile->AudioBitrate, 128);
    EXPECT_EQ(job.Opcje.Profile->Options.Count(), 1);
    EXPECT_EQ(job.ConvertTo, "Audio-MP3 Audio");
    // A description that names no profile keeps the old copy.
    auto kept = job.Opcje.Profile;
    // An unknown description leaves the existing working copy in place.
    jobs.ChooseOutput(0, "Video", "No Such Profile");
    EXPECT_EQ(job.Opcje.Profile, kept);
}

TEST_F(JobListTest, UpdateControlsFollowsCheckedRowsSelectionAndBatch)
{
    TControlState empty = jobs.UpdateControls();
    EXPECT_FALSE(empty.ConvertEnabled);
    EXPECT_FALSE(empty.RemoveSelectedEnabled);
    EXPECT_FALSE(empty.RemoveAllEnabled);
    EXPECT_FALSE(empty.SelectAllEnabled);
    EXPECT_FALSE(empty.ActionListEnabled);
    EXPECT_TRUE(empty.ConvertVisible);
    // value_or("") turns a missing text into a failed comparison rather than an exception.
    EXPECT_EQ(empty.PositionText.value_or(""), "00:00:00/00:00:00");
    EXPECT_TRUE(empty.StopAndClearPreview);
    EXPECT_FALSE(empty.PlayEnabled);

    ASSERT_TRUE(jobs.AddFile(Clip("a.avi")));
    ASSERT_TRUE(jobs.AddFile(Clip("b.wav", false)));
    // The join action, so two checked rows bring the join controls instead of Convert.
    jobs.ActionIndex = jaJoinEncode;

    struct Case {
        bool checkA, checkB, batch;
        bool convertEnabled, actionList, joinVisible, removeSelected;
    };
    // Columns after the inputs: convert enabled, action list, join visible, remove selected. One
    // checked row enables Convert; two show the action list and Join; a running batch disables
    // Convert only.
    const Case cases[] = {
        {false, false, false, false, false, false, false},
        {true, false, false, true, false, false, true},
        {true, true, false, true, true, true, true},
        {true, true, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        jobs.Row(0).Checked = c.checkA;
        jobs.Row(1).Checked = c.checkB;
        jobs.BatchRunning = c.batch;
        TControlState s = jobs.UpdateControls();
        SCOPED_TRACE(testing::Message() << c.checkA << c.checkB << c.batch);
        EXPECT_EQ(s.ConvertEnabled, c.convertEnabled);
        EXPECT_EQ(s.ActionListEnabled, c.actionList);
        EXPECT_EQ(s.JoinVisible, c.joinVisible);
        EXPECT_EQ(s.ConvertVisible, !c.joinVisible);
        // JoinEnabled depends on the batch flag alone, whatever is checked.
        EXPECT_EQ(s.JoinEnabled, !c.batch);
        EXPECT_EQ(s.RemoveSelectedEnabled, c.removeSelected);
        // Both stay enabled whenever the list has rows.
        EXPECT_TRUE(s.RemoveAllEnabled);
        EXPECT_TRUE(s.SelectAllEnabled);
    }

    // Selected rows: the audio-only job offers no video editing; converting jobs no editing or play.
    jobs.BatchRunning = false;
    jobs.Select(1);
    TControlState audio = jobs.UpdateControls();
    EXPECT_TRUE(audio.EditAudioEnabled);
    EXPECT_FALSE(audio.EditVideoEnabled);
    EXPECT_TRUE(audio.PlayEnabled);
    // For the audio-only row SnapshotEnabled stays unset.
    EXPECT_FALSE(audio.SnapshotEnabled.has_value());
    jobs.Select(0);
    EXPECT_TRUE(jobs.UpdateControls().EditVideoEnabled);

    jobs.BatchRunning = true;
    // A running job is simulated: batch on, CurrentJob 0, and row 0 converting with ListKey 0.
    jobs.CurrentJob = 0;
    jobs.GetOneFile(0).Converting = 1;
    jobs.GetOneFile(0).ListKey = 0;
    TControlState running = jobs.UpdateControls();
    EXPECT_TRUE(running.TimeLeftVisible);
    EXPECT_FALSE(running.EditAudioEnabled);
    EXPECT_FALSE(running.EditVideoEnabled);
    EXPECT_FALSE(running.PlayEnabled);
    // The preview follows the converting job, which has sound.
    EXPECT_TRUE(running.PreviewVisible);  // the job being converted has sound
    jobs.Select(1);
    TControlState other = jobs.UpdateControls();
    EXPECT_FALSE(other.TimeLeftVisible);
    EXPECT_FALSE(other.EditAudioEnabled);  // no editing while a batch runs
    // While a batch runs, another row may be played but not edited, and its time-left display
    // stays hidden.
    EXPECT_TRUE(other.PlayEnabled);
}

TEST_F(JobListTest, RemovalKeepsConvertingRows)
{
    for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi"})
        ASSERT_TRUE(jobs.AddFile(Clip(name)));
    // Row 1 converting and row 3 unchecked. RemoveSelected then drops only a and c, so b and d
    // remain, in order, and nothing is selected.
    jobs.GetOneFile(1).Converting = 1;
    jobs.Row(3).Checked = false;
    jobs.RemoveSelected();
    ASSERT_EQ(jobs.Count(), 2);
    EXPECT_EQ(jobs.GetOneFile(0).FileName, dir.file("b.avi"));
    EXPECT_EQ(jobs.GetOneFile(1).FileName, dir.file("d.avi"));
    EXPECT_EQ(jobs.Selected(), -1);
    // Even RemoveAll keeps the converting row b.
    jobs.RemoveAll();
    ASSERT_EQ(jobs.Count(), 1);
    EXPECT_EQ(jobs.GetOneFile(0).FileName, dir.file("b.avi"));

    jobs.SetAllChecked(false);
    // SelectAll checks every row again after they were all unchecked.
    jobs.SelectAll();
    EXPECT_TRUE(jobs.Row(0).Checked);
    // GetListaPoz gives the row carrying the key, and -1 when no row does.
    jobs.GetOneFile(0).ListKey = 888;
    EXPECT_EQ(jobs.GetListaPoz(888), 0);
    EXPECT_EQ(jobs.GetListaPoz(999), -1);
}

TEST_F(JobListTest, DroppedNamesKeepTheirOrderAndFoldersGiveTheirMediaFiles)
{
    std::string c = Clip("c.avi"), a = Clip("a.avi");
    std::filesystem::create_directories(dir.file("folder/sub"));
    std::string inside = Clip("folder/z.webm"), song = Clip("folder/m.mp3", false);
    Touch(dir.file("folder/notes.txt"));
    Clip("folder/sub/deep.avi");
    // Names keep their order. The missing file is skipped silently. The folder is replaced in
    // place by its media files; notes.txt and the file in sub/ are left out.
    EXPECT_EQ(TJobList::DroppedMediaFiles({c, dir.file("nothing.avi"), dir.file("folder"), a}),
              (std::vector<std::string>{c, inside, song, a}));

    jobs.AddDropped({c, dir.file("nothing.avi"), dir.file("folder"), a});
    ASSERT_EQ(jobs.Count(), 4);
    EXPECT_EQ(jobs.GetOneFile(0).FileName, c);
    EXPECT_EQ(jobs.GetOneFile(1).FileName, inside);
    EXPECT_EQ(jobs.GetOneFile(2).FileName, song);
    EXPECT_EQ(jobs.GetOneFile(3).FileName, a);
    // The missing dropped file raises no message.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(JobListTest, AddFolderTakesMediaFilesOfTheFolderOnly)
{
    std::string folder = dir.file("in");
    std::filesystem::create_directories(folder + "/sub");
    // Touch files are not real media; FolderMediaFiles selects by name, and upper-case extensions
    // still match.
    for (const char* name : {"x.MTS", "a.mp3", "b.AVI", "notes.doc", "sub/c.avi"})
        Touch(folder + "/" + name);
    std::vector<std::string> files = TJobList::FolderMediaFiles(folder);
    // Mask order (AVI before MTS before MP3), each file once.
    EXPECT_EQ(files, (std::vector<std::string>{folder + "/b.AVI", folder + "/x.MTS", folder + "/a.mp3"}));

    std::string media = dir.file("media");
    std::filesystem::create_directories(media);
    std::string a = Clip("media/a.avi"), b = Clip("media/b.wav", false);
    // folderAnswer is empty, so the dialog reports cancel.
    jobs.AddFolder();  // cancelled: nothing happens
    EXPECT_EQ(jobs.Count(), 0);
    ui.folderAnswer = media;
    jobs.AddFolder();
    ASSERT_EQ(jobs.Count(), 2);
    EXPECT_EQ(jobs.GetOneFile(0).FileName, a);
    EXPECT_EQ(jobs.GetOneFile(1).FileName, b);
    // One ProcessPendingEvents call per file added.
    EXPECT_EQ(ui.pendingEvents, 2);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(JobListTest, DvdTitleJobsAlwaysAskAndRefuseDuplicates)
{
    // The probe result is filled in by hand, so no disc is needed.
    TProbeInfo title;
    title.DVDPath = "/media/dvd";
    title.DVDTitle = 1;
    title.Duration = 60000;
    title.DurationText = "00:01:00";
    title.VideoCount = 1;
    ASSERT_TRUE(jobs.AddDVDFile("/dev/sr0", title));
    ASSERT_EQ(ui.suggestions.size(), 1u);
    // A DVD title always asks, and the suggestion is the bare name DVD_(Movelta).mkv, without a
    // folder.
    EXPECT_EQ(ui.suggestions[0], "DVD_(Movelta).mkv [.mkv|*.mkv] [*.mkv]");
    const TOneFile& job = jobs.GetOneFile(0);
    EXPECT_EQ(job.IsDVD, 1);
    EXPECT_EQ(job.Source.DVDPath, "/media/dvd");
    // Columns: "DVD Drive" plus the device, the duration text, an empty entry, "-", and the
    // conversion.
    EXPECT_EQ(jobs.Row(0).SubItems,
              (std::vector<std::string>{"DVD Drive /dev/sr0", "00:01:00", "", "-", "Video-Matroska Video"}));

    // The same device again is refused, with a message naming the drive.
    EXPECT_FALSE(jobs.AddDVDFile("/dev/sr0", title));
    EXPECT_EQ(ui.messages.back(), "DVD Drive /dev/sr0 allready exists in Convert List!");
    ui.cancelSave = true;
    // Another device gets past the duplicate check, but the cancelled dialog still adds nothing.
    EXPECT_FALSE(jobs.AddDVDFile("/dev/sr1", title));
    EXPECT_EQ(jobs.Count(), 1);
}

TEST_F(JobListTest, AudioCdReplacesTheListWithOneJobPerTrack)
{
    ASSERT_TRUE(jobs.AddFile(Clip("old.avi")));
    TempDir cd;
    // Builds a cue image from three track lengths and returns the cue path, or empty on failure.
    std::string cue = MakeAudioCdImage(cd.path(), {150, 75, 150});
    ASSERT_FALSE(cue.empty());
    // Set beforehand to show that AddAudioCD clears it.
    jobs.CDOutputFolder = "/somewhere";
    ASSERT_TRUE(jobs.AddAudioCD(cue));
    EXPECT_EQ(jobs.CDOutputFolder, "");
    // The CD replaces the earlier old.avi row with one row per track.
    ASSERT_EQ(jobs.Count(), 3);
    // The values passed scale to the lengths: 150 gives 2000000 and 75 gives 1000000. Starts are
    // the running sum, 0, 2000000, 3000000, and Duration is length/1000, e.g. 2000.
    const int64_t starts[] = {0, 2000000, 3000000}, lengths[] = {2000000, 1000000, 2000000};
    for (int i = 0; i < 3; ++i) {
        const TOneFile& job = jobs.GetOneFile(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(job.FileName, "track " + std::to_string(i + 1));
        EXPECT_EQ(job.IsAudioCD, 1);
        EXPECT_EQ(job.CDDrive, cue);
        EXPECT_EQ(job.TrackStart, starts[i]);
        EXPECT_EQ(job.TrackLength, lengths[i]);
        EXPECT_EQ(job.Duration, lengths[i] / 1000);
        EXPECT_EQ(job.ConvertTo, "Audio-MP3 Audio");
        // With no output folder set, OutputFile is the literal "CD".
        EXPECT_EQ(job.Opcje.OutputFile, "CD");
        EXPECT_EQ(job.Source.AudioCount, 1);
        EXPECT_EQ(job.Source.Audio[0].CodecName, "pcm_s16le");
        EXPECT_EQ(job.Source.Audio[0].SampleRateText, "44100");
        EXPECT_EQ(job.Source.Audio[0].ChannelsText, "2");
        // 16-bit stereo at 44100 Hz is 44100 × 2 × 16 = 1411200 bit/s, shown as "1411 kb".
        EXPECT_EQ(job.Source.Audio[0].BitRateText, "1411 kb");
        EXPECT_EQ(job.Source.Video[0].FrameSizeText, "-");
        EXPECT_EQ(jobs.Row(i).SubItems[3], "-");
    }
    // The last track added becomes the selected row.
    EXPECT_EQ(jobs.Selected(), 2);

    // With an output folder, the names are formed there.
    jobs.CDOutputFolder = dir.path().string();
    // The name puts "track 2" as "track_2" followed by "_CD". This file on disk pushes track 2 to
    // _1, while track 1 keeps the plain name.
    Touch(dir.file("track_2_CD_(Movelta).mp3"));
    ASSERT_TRUE(jobs.SetOutputOption(1, "CD", "Audio-MP3 Audio"));
    EXPECT_EQ(jobs.GetOneFile(1).Opcje.OutputFile, dir.file("track_2_CD_(Movelta_1).mp3"));
    ASSERT_TRUE(jobs.SetOutputOption(0, "CD", "Audio-MP3 Audio"));
    EXPECT_EQ(jobs.GetOneFile(0).Opcje.OutputFile, dir.file("track_1_CD_(Movelta).mp3"));

    // A drive that cannot be read leaves the list as it is.
    EXPECT_FALSE(jobs.AddAudioCD(dir.file("no-disc.cue")));
    EXPECT_EQ(jobs.Count(), 3);
}

TEST_F(JobListTest, ACueImageAddedAsAFileOpensAsAnAudioCd)
{
    ASSERT_TRUE(jobs.AddFile(Clip("old.avi")));
    TempDir cd;
    std::string cue = MakeAudioCdImage(cd.path(), {150, 75});
    ASSERT_FALSE(cue.empty());
    // Any letter case of the extension; an image that cannot be read says so (naming it) and changes
    // nothing.
    std::string broken = dir.file("broken.CUE");
    // A cue that names a missing bin file, so it cannot be read.
    std::ofstream(broken) << "FILE \"missing.bin\" BINARY\n";
    // The upper-case .CUE is still handled as a CD image; the failure names the image and keeps
    // old.avi.
    jobs.AddFiles({broken});
    EXPECT_EQ(jobs.Count(), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(broken), std::string::npos) << ui.messages[0];

    // A readable image replaces the list: old.avi is gone and the two tracks fill the rows.
    jobs.AddFiles({cue});
    ASSERT_EQ(jobs.Count(), 2);
    EXPECT_EQ(jobs.GetOneFile(0).FileName, "track 1");
    EXPECT_EQ(jobs.GetOneFile(1).IsAudioCD, 1);
    EXPECT_EQ(jobs.GetOneFile(1).CDDrive, cue);
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST(ConvertMenus, BuiltFromTheCatalogue)
{
    Catalogue catalogue;
    TConvertMenus menus = BuildConvertMenus(catalogue.list);
    // All three categories, including the empty IPad, are in the default-conversion menu.
    ASSERT_EQ(menus.DefaultConversion.Items.size(), 3u);
    EXPECT_EQ(menus.DefaultConversion.Items[0].Caption, "Video");
    ASSERT_EQ(menus.DefaultConversion.Items[1].Items.size(), 2u);
    EXPECT_EQ(menus.DefaultConversion.Items[1].Items[1].Caption, "Extract Audio Stream");
    EXPECT_EQ(menus.ConvertTo.Items[1].Items.size(), 2u);
    // AudioOnly holds just the Audio category, with MP3 and without the extraction entry; the
    // Hidden profile appears in no menu.
    ASSERT_EQ(menus.AudioOnly.Items.size(), 1u);
    ASSERT_EQ(menus.AudioOnly.Items[0].Items.size(), 1u);  // no extraction for jobs without video
    EXPECT_EQ(menus.AudioOnly.Items[0].Items[0].Caption, "MP3 Audio");

    TDefaultConversion def;
    // Clicking a category that has profiles returns false and keeps the default "Video-Matroska
    // Video".
    EXPECT_FALSE(def.ClickCategory(menus.DefaultConversion, "Audio"));  // has profiles: nothing happens
    EXPECT_EQ(def.ConvertTo, "Video-Matroska Video");
    // A category without profiles sets the conversion to its bare name, clears Profile and checks
    // its item.
    EXPECT_TRUE(def.ClickCategory(menus.DefaultConversion, "IPad"));
    EXPECT_EQ(def.ConvertTo, "IPad");
    EXPECT_EQ(def.Profile, "");
    EXPECT_TRUE(menus.DefaultConversion.Items[2].Checked);
    // Choosing a profile sets Category and "Audio-MP3 Audio", moves the check from IPad to Audio,
    // and checks the MP3 item.
    EXPECT_TRUE(def.ClickProfile(menus.DefaultConversion, "Audio", "MP3 Audio"));
    EXPECT_EQ(def.ConvertTo, "Audio-MP3 Audio");
    EXPECT_EQ(def.Category, "Audio");
    EXPECT_TRUE(menus.DefaultConversion.Items[1].Checked);
    EXPECT_FALSE(menus.DefaultConversion.Items[2].Checked);
    EXPECT_TRUE(menus.DefaultConversion.Items[1].Items[0].Checked);
}

TEST(OpticalDrives, MountPointsOfTheDevicesFromTheMountTable)
{
    TempDir dir;
    std::string table = dir.file("mounts");
    // Lines in the mount-table layout (device, mount point, type, options, two numbers); "\040" is
    // that format's escape for a space in a path.
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                            "/dev/sr0 /media/my\\040disc iso9660 ro 0 0\n"
                            "/dev/sr1 /media/cd2 udf ro 0 0\n";
    // Only requested devices that are mounted count, so sr9 yields nothing and sr1 was not asked
    // for; the escaped space comes back decoded.
    EXPECT_EQ(OpticalMountPoints({"/dev/sr0", "/dev/sr9"}, table), (std::vector<std::string>{"/media/my disc"}));
    EXPECT_TRUE(OnOpticalDisc("/media/my disc/VIDEO_TS/x.vob", {"/media/my disc"}));
    // A folder whose name merely begins with the root's name is not on the disc.
    EXPECT_FALSE(OnOpticalDisc("/media/my discs/x.vob", {"/media/my disc"}));
}

TEST(ConvertMenus, BuiltInCatalogue)
{
    TAVProfileList list;
    LoadProfileCatalogue(list);
    TConvertMenus menus = BuildConvertMenus(list);
    ASSERT_EQ(menus.DefaultConversion.Items.size(), 12u);
    EXPECT_EQ(menus.DefaultConversion.Items[0].Caption, "Video");
    EXPECT_EQ(menus.DefaultConversion.Items[11].Caption, "Apple TV");
    // The items offered under ConvertTo must total the profiles that have a category.
    size_t offered = 0;
    for (const TMenuItem& category : menus.ConvertTo.Items)
        offered += category.Items.size();
    size_t withCategory = 0;
    for (int i = 0; i < list.ProfileCount(); ++i)
        withCategory += !list.Profiles(i)->Category.empty();
    EXPECT_EQ(offered, withCategory);
    const TMenuItem* audio = menus.ConvertTo.Find("Audio");
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(menus.AudioOnly.Items.size(), 1u);
    EXPECT_NE(audio->Find("Extract Audio Stream"), nullptr);
    EXPECT_EQ(menus.AudioOnly.Items[0].Find("Extract Audio Stream"), nullptr);
    // AudioOnly's Audio entry is ConvertTo's Audio entry minus the extraction profile.
    EXPECT_EQ(menus.AudioOnly.Items[0].Items.size() + 1, audio->Items.size());

    // The two conversions a new job can get both name a catalogue profile.
    const TAVProfile* mkv = FindConvertToProfile(list, TDefaultConversion{}.ConvertTo);
    ASSERT_NE(mkv, nullptr);
    EXPECT_EQ(mkv->Extension(), ".mkv");
    const TAVProfile* mp3 = FindConvertToProfile(list, kAudioOnlyConvertTo);
    ASSERT_NE(mp3, nullptr);
    // MakeWorkingProfile makes the job's own copy; the built-in MP3 profile has bitrate 192,
    // unlike the fixture's 128.
    auto copy = MakeWorkingProfile(*mp3);
    EXPECT_EQ(copy->Extension(), ".mp3");
    EXPECT_EQ(copy->AudioEncoderName(), "MP3");
    EXPECT_EQ(copy->AudioBitrate, 192);
}

TEST_F(JobListTest, RowsShowSubtitleAndConversionState)
{
    std::string clip = Clip("film.avi");
    Touch(dir.file("film.srt"));
    ASSERT_TRUE(jobs.AddFile(clip));
    ASSERT_TRUE(jobs.AddFile(Clip("song.wav", false)));
    ASSERT_TRUE(jobs.AddFile(Clip("other.avi")));
    // Known texts for the link captions: Messages[23] when there is no subtitle file, [24] when
    // there is one, and [25] for the idle convert link.
    jobs.Messages[23] = "Add";
    jobs.Messages[24] = "Change";
    jobs.Messages[25] = "Info";

    TRowView film = jobs.DrawRow(0);
    EXPECT_TRUE(film.SubtitlePanelVisible);
    EXPECT_EQ(film.SubtitleLink, "Change");
    EXPECT_TRUE(film.SubtitleCheckVisible);
    EXPECT_TRUE(film.SubtitleChecked);
    EXPECT_EQ(film.OutputButtonText, "Video-Matroska Video");
    EXPECT_EQ(film.ConvertLink, "Info");
    EXPECT_FALSE(film.ProgressVisible);
    TRowView song = jobs.DrawRow(1);
    EXPECT_FALSE(song.SubtitlePanelVisible);  // no subtitle controls without video
    EXPECT_EQ(song.SubtitleLink, "Add");
    EXPECT_FALSE(song.SubtitleCheckVisible);
    EXPECT_TRUE(jobs.DrawRow(2).Highlighted);  // the last added row is selected

    // The check box springs back without a subtitle file.
    EXPECT_FALSE(jobs.SetSubtitleOn(1, true));
    EXPECT_EQ(jobs.GetOneFile(1).SubtitleOn, 0);
    EXPECT_FALSE(jobs.SetSubtitleOn(0, false));
    EXPECT_EQ(jobs.GetOneFile(0).SubtitleOn, 0);
    // Setting a file switches the box on, even on a row without video and for a file that is not
    // on disk.
    jobs.SetSubtitleFile(1, dir.file("lyrics.txt"));
    EXPECT_EQ(jobs.GetOneFile(1).SubtitleOn, 1);

    // A converting row shows its progress and "Stop", and is checked again if it was unchecked.
    TOneFile& running = jobs.GetOneFile(0);
    running.Converting = 1;
    running.Progress = 40;
    running.ListKey = 0;
    jobs.CurrentJob = 0;
    jobs.Row(0).Checked = false;
    film = jobs.DrawRow(0);
    // Drawing a converting row checks it again, hides its output button, and shows the progress
    // and "Stop".
    EXPECT_TRUE(jobs.Row(0).Checked);
    EXPECT_TRUE(film.ProgressVisible);
    EXPECT_FALSE(film.OutputButtonVisible);
    EXPECT_EQ(film.Progress, 40);
    EXPECT_EQ(film.ConvertLink, "Stop");
    // A stopped row stays unchecked.
    running.Converting = 0;
    running.StoppedByUser = 1;
    jobs.Row(0).Checked = false;
    film = jobs.DrawRow(0);
    EXPECT_FALSE(jobs.Row(0).Checked);
    EXPECT_EQ(film.ConvertLink, "Info");

    // In a join only the first checked row shows its output button.
    jobs.SetAllChecked(true);
    jobs.ActionIndex = jaJoinCopy;
    EXPECT_TRUE(jobs.DrawRow(0).OutputButtonVisible);
    EXPECT_FALSE(jobs.DrawRow(1).OutputButtonVisible);
    EXPECT_FALSE(jobs.DrawRow(2).OutputButtonVisible);
    jobs.ActionIndex = jaConvert;
    EXPECT_TRUE(jobs.DrawRow(2).OutputButtonVisible);
}

// ---- the naming and refusal rules with a list of thousands of jobs ---------------------------------

namespace {

// Folders of tiny sound files, made once for the suite: a/ and b/ hold the same 1,000 names, a/ also
// 100 of them with another extension, a source named like a generated output (tone_(Movelta).mp3 beside
// tone.wav), and links/a leads to a/.
class ManyJobs : public ::testing::Test {
protected:
    // Files per folder; together with the 100 extra .mp3 names and the three single files, the
    // list holds 2103 jobs.
    static constexpr int kPerFolder = 1000;
    static constexpr int kOtherExtension = 100;

    // Runs once for the whole suite. The files are shared, so a test that adds a file, like the
    // .srt below, leaves it for the others.
    static void SetUpTestSuite()
    {
        // A heap object because the folder must outlive single tests; TearDownTestSuite deletes
        // it.
        files = new TempDir;
        const std::string tone = files->file("tone.wav");
        ASSERT_TRUE(
            Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.05", "-ac", "1", tone}));
        fs::create_directories(files->file("a"));
        fs::create_directories(files->file("b"));
        fs::create_directories(files->file("links"));
        for (int i = 0; i < kPerFolder; ++i) {
            fs::copy_file(tone, Song("a", i, ".wav"));
            fs::copy_file(tone, Song("b", i, ".wav"));
            if (i < kOtherExtension)
                fs::copy_file(tone, Song("a", i, ".mp3"));
        }
        fs::copy_file(tone, files->file("a/tone_(Movelta).mp3"));
        // Moved only after every copy, since the copies read from it.
        fs::rename(tone, files->file("a/tone.wav"));
        // links/a leads to a/, so each a/ file is also reachable under a second spelling.
        fs::create_directory_symlink(files->file("a"), files->file("links/a"));
    }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }

    // Builds folder/songNNNN plus a suffix, e.g. Song("a", 7, ".wav") gives …/a/song0007.wav. The
    // suffix may carry "_(Movelta).mp3" to form an expected output.
    static std::string Song(const std::string& folder, int i, const std::string& ext)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/song%04d", i);
        return files->file(folder) + name + ext;
    }
    static std::string File(const std::string& name) { return files->file(name); }

    // Every file above, in the order of the table's rows: a/, b/, a/ with the other extension, the
    // look-alike and its neighbour, and one file of a/ once more through the link.
    static std::vector<std::string> AllFiles()
    {
        std::vector<std::string> all;
        for (const char* folder : {"a", "b"})
            for (int i = 0; i < kPerFolder; ++i)
                all.push_back(Song(folder, i, ".wav"));
        for (int i = 0; i < kOtherExtension; ++i)
            all.push_back(Song("a", i, ".mp3"));
        all.push_back(File("a/tone_(Movelta).mp3"));
        all.push_back(File("a/tone.wav"));
        // Lists a/song0001.wav a second time under its link spelling.
        all.push_back(Song("links/a", 1, ".wav"));
        return all;
    }

    // Matches the exact FileName string, so a job added through the link is found only under that
    // spelling; -1 when absent. Each call scans the whole list.
    int RowOf(const std::string& source) const
    {
        for (int row = 0; row < jobs.Count(); ++row)
            if (jobs.GetOneFile(row).FileName == source)
                return row;
        return -1;
    }

    static TempDir* files;
    FakeFrontEnd ui;
    Catalogue catalogue;
    TJobList jobs{ui, catalogue.list};
};

TempDir* ManyJobs::files = nullptr;

// Where a path leads, worked out here on its own: the file itself when it exists, else its folder's.
std::string Resolved(const std::string& path)
{
    return fs::weakly_canonical(fs::absolute(path)).string();
}

}  // namespace

TEST_F(ManyJobs, EveryNamingRuleHoldsWithThousandsListed)
{
    const std::vector<std::string> all = AllFiles();
    jobs.AddFiles(all);
    // On failure, the first message shown says why.
    ASSERT_EQ(jobs.Count(), static_cast<int>(all.size())) << (ui.messages.empty() ? "" : ui.messages[0]);

    struct Case {
        const char* rule;
        std::string source;
        std::string output;
    };
    const Case cases[] = {
        {"first of its name", Song("a", 0, ".wav"), Song("a", 0, "_(Movelta).mp3")},
        {"the same name in another folder", Song("b", 0, ".wav"), Song("b", 0, "_(Movelta).mp3")},
        {"the same name at the end of the list", Song("b", 999, ".wav"), Song("b", 999, "_(Movelta).mp3")},
        {"the same name in one folder", Song("a", 0, ".mp3"), Song("a", 0, "_(Movelta_1).mp3")},
        {"the same name in one folder, later", Song("a", 99, ".mp3"), Song("a", 99, "_(Movelta_1).mp3")},
        {"a listed source has the plain name", File("a/tone.wav"), File("a/tone_(Movelta_1).mp3")},
        // Through the link, _(Movelta) is the a/ job's and _(Movelta_1) that of a/song0001.mp3.
        {"through a link to a listed job's folder", Song("links/a", 1, ".wav"), Song("links/a", 1, "_(Movelta_2).mp3")},
    };
    for (const Case& c : cases) {
        const int row = RowOf(c.source);
        ASSERT_GE(row, 0) << c.rule;
        EXPECT_EQ(jobs.GetOneFile(row).Opcje.OutputFile, c.output) << c.rule;
    }

    // Over the whole list: no two jobs write the same file, and none writes a listed source.
    std::set<std::string> sources, outputs;
    for (int row = 0; row < jobs.Count(); ++row)
        sources.insert(Resolved(jobs.GetOneFile(row).FileName));
    for (int row = 0; row < jobs.Count(); ++row) {
        const std::string output = Resolved(jobs.GetOneFile(row).Opcje.OutputFile);
        EXPECT_TRUE(outputs.insert(output).second) << "written twice: " << output;
        EXPECT_EQ(sources.count(output), 0u) << "a source is written: " << output;
    }
}

TEST_F(ManyJobs, SourcesAreFoundAndOutputsRefusedWithThousandsListed)
{
    const std::vector<std::string> all = AllFiles();
    jobs.AddFiles(all);
    ASSERT_EQ(jobs.Count(), static_cast<int>(all.size()));
    const std::string subtitles = File("b/song0998.srt");
    std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
    // Ties the subtitle file to the b/song0998.wav job, so SourceAt must find it.
    jobs.SetSubtitleFile(RowOf(Song("b", 998, ".wav")), subtitles);

    // Relative cases below resolve from b/.
    CurrentDirScope inside(File("b"));
    struct Case {
        const char* rule;
        std::string path;
        std::string source;  // what SourceAt gives; empty: no listed file is there
    };
    const Case cases[] = {
        {"relative, from another folder", "../a/song0500.wav", Song("a", 500, ".wav")},
        {"relative, in the current folder", "song0999.wav", Song("b", 999, ".wav")},
        {"with \"..\"", File("b/../a/song0002.mp3"), Song("a", 2, ".mp3")},
        {"through a link, not listed so", Song("links/a", 700, ".wav"), Song("a", 700, ".wav")},
        {"through a link, listed so too: the first job's", Song("links/a", 1, ".wav"), Song("a", 1, ".wav")},
        {"a look-alike source", "../a/tone_(Movelta).mp3", File("a/tone_(Movelta).mp3")},
        {"a subtitle file", "song0998.srt", subtitles},
        {"an output is no source", "../a/song0500_(Movelta).mp3", ""},
        {"a file nobody lists", File("c/new.wav"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jobs.SourceAt(c.path), c.source) << c.rule;

    // The output = source refusal: an output set to a listed source (here through a link) is found.
    const int last = jobs.Count() - 1;
    jobs.GetOneFile(last).Opcje.OutputFile = Song("links/a", 3, ".wav");
    // RefreshPaths is called after writing OutputFile directly, and RunOutput then gives the path
    // the job will write.
    jobs.RefreshPaths(last);
    EXPECT_EQ(jobs.SourceAt(jobs.RunOutput(last)), Song("a", 3, ".wav"));

    // Keeping an existing output beside a new one skips the names on disk and those of the list.
    const int second = RowOf(Song("a", 2, ".wav"));
    std::ofstream(Song("a", 2, "_(Movelta).mp3")) << "x";
    // The plain name exists on disk, and _1 is held by the a/song0002.mp3 job in the list, so _2
    // is the first free name.
    EXPECT_EQ(jobs.KeepBothOutputName(second), Song("a", 2, "_(Movelta_2).mp3"));
    fs::remove(Song("a", 2, "_(Movelta).mp3"));
}

TEST_F(ManyJobs, RemovedAndRenamedJobsFreeTheirNames)
{
    const std::vector<std::string> all = AllFiles();
    jobs.AddFiles(all);
    ASSERT_EQ(jobs.Count(), static_cast<int>(all.size()));

    // Remove the first job of a/ and one of the middle: the jobs that were numbered after them get the
    // plain names when their output is chosen again.
    jobs.SetAllChecked(false);
    jobs.Row(RowOf(Song("a", 0, ".wav"))).Checked = true;
    jobs.Row(RowOf(Song("a", 50, ".wav"))).Checked = true;
    jobs.RemoveSelected();
    ASSERT_EQ(jobs.Count(), static_cast<int>(all.size()) - 2);
    // With their .wav jobs gone, a/song0000.mp3 and a/song0050.mp3 get the plain name when chosen
    // again; song0051.wav is still listed, so its .mp3 keeps _1.
    for (int i : {0, 50, 51}) {
        const int row = RowOf(Song("a", i, ".mp3"));
        jobs.ChooseOutput(row, "Audio", "MP3 Audio");
        EXPECT_EQ(jobs.GetOneFile(row).Opcje.OutputFile, Song("a", i, i == 51 ? "_(Movelta_1).mp3" : "_(Movelta).mp3"))
            << i;
    }
    // A job whose output went elsewhere frees its name for the others.
    const int wav = RowOf(Song("a", 60, ".wav")), mp3 = RowOf(Song("a", 60, ".mp3"));
    // The .wav job goes to .mkv first, which frees the plain .mp3 name for the .mp3 job chosen
    // after it.
    jobs.ChooseOutput(wav, "Video", "Matroska Video");
    jobs.ChooseOutput(mp3, "Audio", "MP3 Audio");
    EXPECT_EQ(jobs.GetOneFile(wav).Opcje.OutputFile, Song("a", 60, "_(Movelta).mkv"));
    EXPECT_EQ(jobs.GetOneFile(mp3).Opcje.OutputFile, Song("a", 60, "_(Movelta).mp3"));

    jobs.RemoveAll();
    EXPECT_EQ(jobs.Count(), 0);
    ASSERT_TRUE(jobs.AddFile(Song("a", 0, ".mp3")));
    // With the list empty, a re-added job gets the plain name again.
    EXPECT_EQ(jobs.GetOneFile(0).Opcje.OutputFile, Song("a", 0, "_(Movelta).mp3"));
}

TEST_F(ManyJobs, CheckedRowsAreCountedThroughChecksAndRemovals)
{
    std::vector<std::string> some;
    for (int i = 0; i < kPerFolder; ++i)
        some.push_back(Song("a", i, ".wav"));
    jobs.AddFiles(some);
    ASSERT_EQ(jobs.Count(), kPerFolder);

    // Works out the expected values by scanning rows backwards: the checked count, and for each
    // row the nearest checked row at or after it. The extra slot at Count() holds -1, e.g. checked
    // {2,5} gives 2 for rows 0 to 2, 5 for rows 3 to 5, and -1 after.
    auto expectCounted = [&](const char* step) {
        int checked = 0;
        std::vector<int> next(static_cast<size_t>(jobs.Count()) + 1, -1);
        for (int row = jobs.Count() - 1; row >= 0; --row) {
            checked += jobs.Row(row).Checked ? 1 : 0;
            next[static_cast<size_t>(row)] = jobs.Row(row).Checked ? row : next[static_cast<size_t>(row) + 1];
        }
        EXPECT_EQ(jobs.CheckedCount(), checked) << step;
        for (int row = 0; row < jobs.Count(); ++row)
            ASSERT_EQ(jobs.NextCheckedRow(row), next[static_cast<size_t>(row)]) << step << ", row " << row;
        EXPECT_EQ(jobs.NextCheckedRow(jobs.Count()), -1) << step;
    };
    expectCounted("all added");

    // The job that converts is found by its row although the rows before it (done) carry the same key.
    const int running = kListKeyDone;
    for (int row = 0; row <= running; ++row)
        jobs.GetOneFile(row).ListKey = kListKeyDone;
    EXPECT_EQ(jobs.GetListaPoz(running), running);
    jobs.GetOneFile(running).ListKey = kListKeyNew;
    EXPECT_EQ(jobs.GetListaPoz(running), 0);  // not running: the first row with that key

    // Unchecks rows 0, 3, 6 and so on.
    for (int row = 0; row < jobs.Count(); row += 3)
        jobs.Row(row).Checked = false;
    // Unchecking an unchecked row again must not change the count.
    jobs.Row(0).Checked = false;  // unchecked twice
    expectCounted("every third unchecked");
    jobs.RemoveSelected();  // removes the checked rows
    expectCounted("checked rows removed");
    for (int row = 0; row < jobs.Count(); row += 2)
        jobs.Row(row).Checked = true;
    // RemoveRow removes whether or not the row is checked; both cases must keep the count right.
    jobs.RemoveRow(0);  // a checked row
    jobs.RemoveRow(0);  // an unchecked one
    expectCounted("every second checked, two removed");
    // The counts are checked again after CheckFailedJobs and a full check.
    jobs.CheckFailedJobs();
    jobs.SetAllChecked(true);
    expectCounted("all checked");
}
