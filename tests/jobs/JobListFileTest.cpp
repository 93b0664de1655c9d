// SPDX-License-Identifier: GPL-3.0-or-later
// The saved job list: every job with its edits and state survives a save and a restore (DVD titles and
// audio-CD tracks read again from their disc); a damaged file or one of another version is refused and
// changes nothing.
#include "jobs/JobListFile.h"

#include "jobs/DvdTitleJob.h"
#include "jobs/JobList.h"
#include "jobs/OutputChoice.h"
#include "profiles/AVProfile.h"
#include "profiles/ExtraTargets.h"
#include "profiles/OwnTargets.h"
#include "profiles/ProfileCatalogue.h"

#include "DvdFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Collects the messages the list shows. Any save dialog counts as a test failure, since restoring
// a job must never ask for its output.
class SilentFrontEnd : public IFrontEnd {
public:
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool SaveDialog(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        ADD_FAILURE() << "a restored job asked for its output";
        return false;
    }
    bool FolderDialog(std::string&) override { return false; }
    void ProcessPendingEvents() override {}
};

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class JobListFile : public ::testing::Test {
protected:
    // Loads the profile catalogue before any list in the test is built on it.
    JobListFile() { LoadProfileCatalogue(catalogue); }

    // Writes a one-second 160 × 120 clip under the test's temporary folder and returns its path.
    std::string Clip(const std::string& name)
    {
        testsupport::ClipShape clip;
        clip.seconds = 1;
        clip.width = 160;
        clip.height = 120;
        const std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::MakeClip(path, clip));
        return path;
    }

    // Three jobs: one done, one failed and unchecked with every edit, one converting.
    void FillList(TJobList& list)
    {
        ASSERT_TRUE(list.AddFile(Clip("done.mp4")));
        ASSERT_TRUE(list.AddFile(Clip("edited.mkv")));
        ASSERT_TRUE(list.AddFile(Clip("running.mp4")));
        TOneFile& done = list.GetOneFile(0);
        done.State = TJobState::Done;
        done.Notice = dir.file("done.mp4") + " damaged between 0.4 s and the end: 0.6 s could not be read";
        list.Row(0).Checked = false;

        // The target is chosen first, and the edits that follow are made on top of the job it
        // gives.
        list.ChooseOutput(1, "IPod", "IPod 320x240 Video");
        TOneFile& e = list.GetOneFile(1);
        e.Opcje.OutputFile = dir.file("chosen name.mp4");
        e.State = TJobState::Failed;
        e.Reason = "Could not open file: \"x\" error(-2)!";
        e.VideoEdit.Trim = 1;
        e.VideoEdit.TrimStart = 200;
        e.VideoEdit.TrimStop = 900;
        e.VideoEdit.TrimStartTime = 0.25;
        e.VideoEdit.TrimStopTime = 0.5;
        e.VideoEdit.CropLeft = 10;
        e.VideoEdit.CropRight = 20;
        e.VideoEdit.CropTop = 4;
        e.VideoEdit.CropBottom = 6;
        e.VideoEdit.HFlip = 1;
        e.VideoEdit.Rotation = 90;
        e.VideoEdit.FrameSize = "320x240 - 4:3";
        e.VideoEdit.FrameRate = 5;
        e.VideoEdit.AspectRatio = 2;
        e.VideoEdit.Norm = 1;
        e.VideoEdit.BitrateTolerance = 300;
        e.VideoEdit.Preset = 3;
        e.AdjustVolume = 1;
        e.Volume = 100;
        e.Opcje.AudioDisabled = 0;
        e.Opcje.VideoDisabled = 1;
        e.Source.Audio[0].Channels = 1;  // the audio dialog's choice
        e.Opcje.Profile->VideoBitrate = 555;
        e.Opcje.Profile->SampleRate = 22050;
        e.Opcje.Profile->AudioBitrate = 96;
        // A one-cue subtitle file, so that SetSubtitleFile has a real file to point at.
        std::ofstream(dir.file("edited.srt")) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n";
        list.SetSubtitleFile(1, dir.file("edited.srt"));
        list.SetSubtitleOn(1, false);
        list.Row(1).Checked = false;

        TOneFile& running = list.GetOneFile(2);
        running.State = TJobState::Converting;
        // Both the state and the converting flag are set, as they are for a job that is running.
        running.Converting = 1;
        list.Row(2).Checked = false;
    }

    testsupport::TempDir dir;
    TAVProfileList catalogue;
    SilentFrontEnd front;
};

TEST_F(JobListFile, EveryJobComesBackWithItsEditsAndStateTheConvertingOneInterrupted)
{
    TJobList before(front, catalogue);
    FillList(before);
    TJobListStore store(dir.file("data/movelta/jobs.jsonl"));
    // The first save writes the file; the second finds nothing changed and returns false.
    ASSERT_TRUE(store.SaveIfChanged(before));
    EXPECT_FALSE(store.SaveIfChanged(before));  // nothing changed, nothing written
    EXPECT_EQ(ReadAll(store.Path()), JobListText(before));
    // After the save no temporary file named with the process id is left beside the list.
    EXPECT_FALSE(fs::exists(store.Path() + ".tmp-" + std::to_string(getpid())));

    // A new start of the program: the same file read into an empty list.
    TJobList after(front, catalogue);
    TJobListStore again(store.Path());
    // Restore returns the problems it found, here none.
    EXPECT_TRUE(again.Restore(after, after.Messages).empty());
    ASSERT_EQ(after.Count(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const TOneFile& b = before.GetOneFile(row);
        const TOneFile& a = after.GetOneFile(row);
        EXPECT_EQ(a.FileName, b.FileName);
        EXPECT_EQ(a.ConvertTo, b.ConvertTo);
        EXPECT_EQ(a.Opcje.OutputFile, b.Opcje.OutputFile);
        EXPECT_EQ(a.Reason, b.Reason);
        EXPECT_EQ(a.Notice, b.Notice);
        EXPECT_EQ(a.SubtitleFile, b.SubtitleFile);
        EXPECT_EQ(a.SubtitleOn, b.SubtitleOn);
        EXPECT_EQ(a.AdjustVolume, b.AdjustVolume);
        EXPECT_EQ(a.Volume, b.Volume);
        EXPECT_EQ(a.AudioStream, b.AudioStream);
        EXPECT_EQ(a.Source.Audio[0].Channels, b.Source.Audio[0].Channels);
        EXPECT_EQ(a.Opcje.AudioDisabled, b.Opcje.AudioDisabled);
        EXPECT_EQ(a.Opcje.VideoDisabled, b.Opcje.VideoDisabled);
        EXPECT_EQ(a.Opcje.Profile->VideoBitrate, b.Opcje.Profile->VideoBitrate);
        EXPECT_EQ(a.Opcje.Profile->SampleRate, b.Opcje.Profile->SampleRate);
        EXPECT_EQ(a.Opcje.Profile->AudioBitrate, b.Opcje.Profile->AudioBitrate);
        EXPECT_EQ(a.Opcje.Profile->FrameWidth, b.Opcje.Profile->FrameWidth);
        const TVideoEdit &ea = a.VideoEdit, &eb = b.VideoEdit;
        EXPECT_EQ(std::tie(ea.Norm, ea.FrameSize, ea.FrameRate, ea.AspectRatio, ea.BitrateTolerance, ea.HFlip, ea.VFlip,
                           ea.CropLeft, ea.CropRight, ea.CropTop, ea.CropBottom, ea.Trim, ea.TrimStart, ea.TrimStop,
                           ea.TrimStartTime, ea.TrimStopTime, ea.Preset, ea.Rotation),
                  std::tie(eb.Norm, eb.FrameSize, eb.FrameRate, eb.AspectRatio, eb.BitrateTolerance, eb.HFlip, eb.VFlip,
                           eb.CropLeft, eb.CropRight, eb.CropTop, eb.CropBottom, eb.Trim, eb.TrimStart, eb.TrimStop,
                           eb.TrimStartTime, eb.TrimStopTime, eb.Preset, eb.Rotation));
        // No restored job is marked as converting, including the one that was.
        EXPECT_EQ(a.Converting, 0);
    }
    EXPECT_EQ(after.GetOneFile(0).State, TJobState::Done);
    EXPECT_FALSE(after.Row(0).Checked);
    EXPECT_EQ(after.GetOneFile(1).State, TJobState::Failed);
    EXPECT_FALSE(after.Row(1).Checked);
    // The job that was converting did not end: interrupted, and checked to be run again.
    EXPECT_EQ(after.GetOneFile(2).State, TJobState::Interrupted);
    EXPECT_TRUE(after.Row(2).Checked);
    // Restored as it was read: the next save writes nothing.
    EXPECT_FALSE(again.SaveIfChanged(after));
    // "Check failed jobs" takes the failed and the interrupted one, not the done one; the list changed.
    EXPECT_EQ(after.CheckFailedJobs(), 2);
    EXPECT_FALSE(after.Row(0).Checked);
    EXPECT_TRUE(after.Row(1).Checked);
    // Checking row 1 changed the list, so this save writes.
    EXPECT_TRUE(again.SaveIfChanged(after));
}

// What the edit windows keep in a job's profile beside its numbers comes back too (constant quality
// turned on, changed or off; a loudness target), and a job on a sound-only own target stays sound-only.
TEST_F(JobListFile, ConstantQualityLoudnessAndSoundOnlyOwnTargetsComeBack)
{
    TAVProfileList offered;
    LoadOfferedTargets(offered);
    const std::string ownFile = dir.file("My targets.ini");
    // An own target made from Music-Opus's working profile and saved under "My targets"; loading
    // it adds it to the offered targets, where its case below expects a sound-only job.
    SaveOwnTarget(ownFile, *MakeWorkingProfile(*FindConvertToProfile(offered, "Music-Opus")), "Voice notes", true);
    LoadOwnTargets(offered, ownFile);

    struct Case {
        const char* category;
        const char* target;
        int quality;   // set in the job's profile; -1: turned off (the bit rate rules)
        int loudness;  // LUFS, 0: none
        bool soundOnly;
    };
    const Case cases[] = {
        {"Video", "MP4", 30, 0, false},
        {"Efficient video", "MKV AV1", -1, 0, false},
        {"Efficient video", "WebM VP9", 45, -14, false},
        {"Music", "Opus", -1, -16, true},
        {"My targets", "Voice notes", -1, -23, true},
    };
    TJobList before(front, offered);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(before.AddFile(Clip("clip" + std::to_string(i) + ".mp4")));
        before.ChooseOutput(int(i), c.category, c.target);
        TAVCustomVideoProfile& p = *before.GetOneFile(int(i)).Opcje.Profile;
        SetConstantQuality(p.Options, c.quality);
        SetLoudnessTarget(p.Options, c.loudness);
        // With constant quality turned off, a bit rate is set so that the bit rate rules.
        if (c.quality < 0)
            p.VideoBitrate = 1500;
        // Checked before saving as well, so a difference after the restore cannot come from the
        // setup.
        ASSERT_EQ(IsSoundOnlyJob(before.GetOneFile(int(i))), c.soundOnly);
    }
    TJobListStore store(dir.file("jobs.jsonl"));
    ASSERT_TRUE(store.SaveIfChanged(before));

    TJobList after(front, offered);
    TJobListStore again(store.Path());
    EXPECT_TRUE(again.Restore(after, after.Messages).empty());
    ASSERT_EQ(after.Count(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.target);
        const TOneFile& job = after.GetOneFile(int(i));
        // The saved target is the category and the target name joined by "-".
        EXPECT_EQ(job.ConvertTo, std::string(c.category) + "-" + c.target);
        EXPECT_EQ(ConstantQuality(job.Opcje.Profile->Options), c.quality);
        EXPECT_EQ(LoudnessTarget(job.Opcje.Profile->Options), c.loudness);
        EXPECT_EQ(IsSoundOnlyJob(job), c.soundOnly);
    }
    EXPECT_FALSE(again.SaveIfChanged(after));  // read back as it was written
}

TEST_F(JobListFile, DamagedOrOtherVersionIsRefusedAndTheSavedListKept)
{
    TJobList list(front, catalogue);
    FillList(list);
    // One valid saved line for job 0, used to build files whose damage lies on a later line.
    const std::string good = JobListLine(list.GetOneFile(0), true);
    struct Case {
        const char* name;
        std::string text;
        TJobListFileError::TKind kind;
        int line;
    };
    const Case cases[] = {
        {"not JSON", good + "\nthis is no job\n", TJobListFileError::Damaged, 2},
        {"cut short", good + "\n" + good.substr(0, good.size() / 2), TJobListFileError::Damaged, 2},
        {"no version", "{\"source\":\"a.mp4\",\"target\":\"Video-Matroska Video\"}\n", TJobListFileError::Damaged, 1},
        {"no source", "{\"version\":1,\"target\":\"Video-Matroska Video\"}\n", TJobListFileError::Damaged, 1},
        {"checked is text", "{\"version\":1,\"source\":\"a\",\"target\":\"b\",\"checked\":\"yes\"}",
         TJobListFileError::Damaged, 1},
        {"unknown state", "{\"version\":1,\"source\":\"a\",\"target\":\"b\",\"state\":\"half\"}",
         TJobListFileError::Damaged, 1},
        {"crop is a number", "{\"version\":1,\"source\":\"a\",\"target\":\"b\",\"video\":{\"crop\":4}}",
         TJobListFileError::Damaged, 1},
        {"an array", "\n[1,2]\n", TJobListFileError::Damaged, 2},
        {"another version", good + "\n{\"version\":2,\"source\":\"a\",\"target\":\"b\"}\n",
         TJobListFileError::OtherVersion, 2},
    };

    // The list is saved once, and its text is kept to prove that no refused file touches it.
    TJobListStore store(dir.file("jobs.jsonl"));
    ASSERT_TRUE(store.SaveIfChanged(list));
    const std::string saved = ReadAll(store.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string opened = dir.file("opened.jsonl");
        // Each damaged text is written to a separate file, never to the store's path.
        std::ofstream(opened, std::ios::trunc) << c.text;
        try {
            // Reading has to throw; reaching the next line fails the case.
            ReadJobListFile(opened);
            ADD_FAILURE() << "read";
        } catch (const TJobListFileError& e) {
            EXPECT_EQ(e.Kind, c.kind);
            EXPECT_EQ(e.Line, c.line);
            const std::string message = JobListErrorText(e, list.Messages, opened);
            EXPECT_NE(message.find(opened), std::string::npos) << message;
            // The message must name the file and a number: the line for damage, and 2 for another
            // version.
            EXPECT_NE(message.find(std::to_string(c.kind == TJobListFileError::OtherVersion ? 2 : c.line)),
                      std::string::npos)
                << message;
        }
        // Nothing changed: the list in memory, and the saved list.
        EXPECT_EQ(list.Count(), 3);
        // The list in memory is unchanged, so the save writes nothing.
        EXPECT_FALSE(store.SaveIfChanged(list));
        EXPECT_EQ(ReadAll(store.Path()), saved);
    }

    // A saved list that is found damaged at start is set aside, never written over.
    const std::string damaged = good + "\n{\"version\":1,";
    std::ofstream(store.Path(), std::ios::trunc) << damaged;
    TJobList restored(front, catalogue);
    TJobListStore atStart(store.Path());
    // A damaged file at start gives one problem, whose text begins with the line number and the
    // path, and an empty list.
    const std::vector<std::string> problems = atStart.Restore(restored, restored.Messages);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("The job list file is damaged and was not read (line 2): " + store.Path(), 0), 0u)
        << problems[0];
    EXPECT_EQ(restored.Count(), 0);
    ASSERT_TRUE(restored.AddFile(Clip("new.mp4")));
    ASSERT_TRUE(atStart.SaveIfChanged(restored));
    // The first save after that keeps the damaged text under the path with ".refused" appended.
    EXPECT_EQ(ReadAll(store.Path() + ".refused"), damaged);
}

// Each change in turn must make the next save write, leave the file equal to the whole list
// written afresh, and make the save after that write nothing.
TEST_F(JobListFile, EachChangeOfAJobIsWrittenAndNothingElse)
{
    TJobList list(front, catalogue);
    FillList(list);
    TJobListStore store(dir.file("jobs.jsonl"));
    ASSERT_TRUE(store.SaveIfChanged(list));

    // What a job's line says, changed one at a time: the file is written again and reads as the whole
    // list written afresh.
    struct Change {
        const char* what;
        std::function<void(TJobList&)> apply;
    };
    const Change changes[] = {
        {"output", [&](TJobList& l) { l.GetOneFile(0).Opcje.OutputFile = dir.file("other.mkv"); }},
        {"check box", [](TJobList& l) { l.Row(2).Checked = true; }},
        {"state and reason",
         [](TJobList& l) {
             l.GetOneFile(0).State = TJobState::Failed;
             l.GetOneFile(0).Reason = "broken";
         }},
        {"target", [](TJobList& l) { l.ChooseOutput(0, "Video", "MP4 Video"); }},
        {"volume", [](TJobList& l) { l.GetOneFile(1).Volume = 20; }},
        {"trim end", [](TJobList& l) { l.GetOneFile(1).VideoEdit.TrimStop = 800; }},
        {"frame size", [](TJobList& l) { l.GetOneFile(1).VideoEdit.FrameSize = "Auto"; }},
        {"working profile", [](TJobList& l) { l.GetOneFile(1).Opcje.Profile->AudioBitrate = 128; }},
        {"audio channels", [](TJobList& l) { l.GetOneFile(1).Source.Audio[0].Channels = 2; }},
        {"subtitles on", [](TJobList& l) { l.SetSubtitleOn(1, true); }},
        {"no sound", [](TJobList& l) { l.GetOneFile(2).Opcje.AudioDisabled = 1; }},
        {"a job removed and another added",
         [&](TJobList& l) {
             // The row count stays the same, yet the change must still be seen.
             l.RemoveRow(0);
             ASSERT_TRUE(l.AddFile(Clip("new.mp4")));
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(list);
        EXPECT_TRUE(store.SaveIfChanged(list));
        EXPECT_EQ(ReadAll(store.Path()), JobListText(list));
        EXPECT_FALSE(store.SaveIfChanged(list));
    }
}

// Job 0's source is deleted, and an extra line names a real copy of job 2's clip with a target
// that does not exist. The restore gives one problem for each: the first begins with the missing
// file's path, the second names the unknown target. The remaining two jobs come back in their
// order.
TEST_F(JobListFile, JobsThatCannotComeBackAreNamedAndLeftOut)
{
    TJobList list(front, catalogue);
    FillList(list);
    std::string text = JobListText(list);
    fs::remove(list.GetOneFile(0).FileName);
    const std::string unknown = "Video-No Such Target";
    text += "{\"version\":1,\"source\":\"" + list.GetOneFile(2).FileName + "x\",\"target\":\"" + unknown + "\"}\n";
    // The copy exists, so the only fault of the extra line is its target.
    fs::copy_file(list.GetOneFile(2).FileName, list.GetOneFile(2).FileName + "x");

    TJobList restored(front, catalogue);
    // Restores from parsed text directly, without a store or a file.
    const std::vector<std::string> problems = RestoreJobs(restored, ParseJobList(text));
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].rfind(list.GetOneFile(0).FileName, 0), 0u) << problems[0];
    EXPECT_NE(problems[1].find(unknown), std::string::npos) << problems[1];
    ASSERT_EQ(restored.Count(), 2);
    EXPECT_EQ(restored.GetOneFile(0).FileName, list.GetOneFile(1).FileName);
    EXPECT_EQ(restored.GetOneFile(1).FileName, list.GetOneFile(2).FileName);
}

// A front end whose save dialog takes what it suggests, in the test's folder.
class AnsweringFrontEnd : public SilentFrontEnd {
public:
    std::string folder;
    // Always accepts, placing the suggested name in the test's folder.
    bool SaveDialog(const std::string& suggestion, const std::string&, const std::string&, std::string& chosen) override
    {
        chosen = folder + "/" + suggestion;
        return true;
    }
};

// A DVD title and audio-CD tracks come back from their disc with their edits; a disc that is not the
// saved one, or none, leaves the job out with a note.
TEST_F(JobListFile, DiscJobsComeBackFromTheirDiscOrAreLeftOut)
{
    const dvdfixture::Disc& disc = dvdfixture::SharedDisc();
    ASSERT_FALSE(disc.iso.empty());
    testsupport::TempDir cd;
    // An audio-CD image with three tracks; the cue path is kept to compare with the problem texts.
    const std::string cue = testsupport::MakeAudioCdImage(cd.path(), {150, 75, 110});
    ASSERT_FALSE(cue.empty());

    AnsweringFrontEnd asking;
    asking.folder = dir.path().string();
    TJobList before(asking, catalogue);
    TDvdTitleChoice choice;
    choice.Path = disc.iso;
    choice.Title = 1;
    choice.FromChapter = 2;
    choice.ToChapter = 3;
    ASSERT_TRUE(before.AddAudioCD(cue));
    ASSERT_EQ(before.Count(), 3);
    // Set before row 1's output option, so the track's output name lands in this folder, as the
    // check after the restore shows.
    before.CDOutputFolder = dir.file("music");
    before.SetOutputOption(1, "CD", before.GetOneFile(1).ConvertTo);
    before.GetOneFile(1).AdjustVolume = 1;
    before.GetOneFile(1).Volume = 90;
    before.Row(2).Checked = false;
    // Title 1, chapters 2 to 3, of the shared test DVD, probed before it is added.
    ASSERT_TRUE(before.AddDVDFile(disc.iso, DvdTitleProbe(choice)));
    before.ChooseOutput(3, "Video", "Matroska Video");  // asks again: the DVD's output is chosen
    before.GetOneFile(3).VideoEdit.CropTop = 8;
    const std::string text = JobListText(before);

    TJobList after(front, catalogue);
    // The restored list uses the silent front end, so any save dialog during the restore fails the
    // test.
    EXPECT_TRUE(RestoreJobs(after, ParseJobList(text)).empty());
    ASSERT_EQ(after.Count(), 4);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const TOneFile& b = before.GetOneFile(row);
        const TOneFile& a = after.GetOneFile(row);
        EXPECT_EQ(a.FileName, b.FileName);
        EXPECT_EQ(std::tie(a.IsDVD, a.IsAudioCD, a.CDDrive, a.TrackStart, a.TrackEnd, a.Duration),
                  std::tie(b.IsDVD, b.IsAudioCD, b.CDDrive, b.TrackStart, b.TrackEnd, b.Duration));
        EXPECT_EQ(std::tie(a.Source.DVDPath, a.Source.DVDTitle, a.Source.DVDFromChapter, a.Source.DVDToChapter,
                           a.Source.DVDAudioID, a.Source.DVDSubtitleID),
                  std::tie(b.Source.DVDPath, b.Source.DVDTitle, b.Source.DVDFromChapter, b.Source.DVDToChapter,
                           b.Source.DVDAudioID, b.Source.DVDSubtitleID));
        EXPECT_EQ(a.ConvertTo, b.ConvertTo);
        EXPECT_EQ(a.Opcje.OutputFile, b.Opcje.OutputFile);
        EXPECT_EQ(a.Volume, b.Volume);
        EXPECT_EQ(a.VideoEdit.CropTop, b.VideoEdit.CropTop);
        EXPECT_EQ(after.Row(row).Checked, before.Row(row).Checked);
        // The rows' shown columns must match as well as the jobs.
        EXPECT_EQ(after.Row(row).SubItems, before.Row(row).SubItems);
    }
    EXPECT_EQ(after.GetOneFile(1).Opcje.OutputFile.rfind(dir.file("music") + "/track_2_CD_(Movelta", 0), 0u);
    EXPECT_EQ(after.GetOneFile(3).Source.VideoCount, 1);
    // The tracks' output folder was chosen: the batch does not ask for it again.
    EXPECT_EQ(after.CDOutputFolder, dir.file("music"));

    // Another CD in the drive (other track times), another DVD at the same place (its title 1 read from
    // chapter 1 is 6 s long, not the 4 s saved), and a disc that is gone.
    std::string other = text;
    // Replaces the first occurrence of what. The ASSERT inside only leaves the lambda, not the
    // test.
    const auto replace = [&other](const std::string& what, const std::string& with) {
        const size_t at = other.find(what);
        ASSERT_NE(at, std::string::npos) << what;
        other.replace(at, what.size(), with);
    };
    replace("\"from_chapter\":2", "\"from_chapter\":1");
    // Only the first line of the saved text, the job for track 1.
    const std::string firstTrack = text.substr(0, text.find('\n') + 1);
    testsupport::TempDir otherCd;
    ASSERT_FALSE(testsupport::MakeAudioCdImage(otherCd.path(), {100, 100, 100}).empty());
    // The other disc's image is copied over the first at the same paths, so the saved cue path now
    // leads to a disc with other track times.
    fs::copy_file(otherCd.path() / "disc.bin", cd.path() / "disc.bin", fs::copy_options::overwrite_existing);
    fs::copy_file(otherCd.path() / "disc.cue", cd.path() / "disc.cue", fs::copy_options::overwrite_existing);
    TJobList refused(front, catalogue);
    std::vector<std::string> problems = RestoreJobs(refused, ParseJobList(other));
    // Three problems, one for each track, and one for the DVD; nothing is restored.
    ASSERT_EQ(problems.size(), 4u) << testing::PrintToString(problems);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(problems[size_t(i)],
                  "track " + std::to_string(i + 1) + ": the disc in " + cue + " has no such track (another disc?)");
    EXPECT_EQ(problems[3], disc.iso + ": the DVD holds another title 1 (00:00:06 long, not 00:00:04)");
    EXPECT_EQ(refused.Count(), 0);

    // With the disc folder gone, the track's single line gives one problem that names the cue
    // path.
    fs::remove_all(cd.path());
    problems = RestoreJobs(refused, ParseJobList(firstTrack));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(cue), std::string::npos) << problems[0];
    EXPECT_EQ(refused.Count(), 0);
}

}  // namespace
