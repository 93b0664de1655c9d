// SPDX-License-Identifier: GPL-3.0-or-later
// The batch driver over the real converter: jobs in list order, refusals, joins, stop and failures.
#include "engine/AVConverter.h"
#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "batch/QtMainThread.h"
#include "profiles/AVProfile.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ExtraTargets.h"
#include "batch/FitSize.h"
#include "batch/Loudness.h"
#include "subtitles/SubtitleReader.h"
#include "subtitles/SubtitleRenderer.h"

#include "EngineOptionsJson.h"
#include "TestSupport.h"
#include "jobs/OutputNaming.h"

#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Stands in for the desktop front end. It records every call the driver makes into public fields
// and answers each question with a value the test sets beforehand. A test can then check after the
// batch what was shown, asked, played and logged, and when.
class RecordingFrontEnd : public IBatchFrontEnd {
public:
    // Each vector keeps its texts in call order. Tests compare their sizes and read entries by
    // index, so an extra message or warning fails them.
    std::vector<std::string> messages, warnings, sounds, logs;
    // Runs inside RepaintList, so a test can act in the middle of a running batch. The stop and
    // cut-disc tests use it once the job reports Converting and some Progress.
    std::function<void()> onRepaint;
    std::string folder;                      // the folder dialog's answer; empty: cancelled
    std::vector<double> positionTimes;       // when the position text changed (seconds, steady clock)
    std::vector<double> jobStarts, jobEnds;  // when a job started (PrepareForJob) and ended ("complete")
    // Returned by ShowsPreview. Tests set it to true when they want preview frames handed over.
    bool showsPreview = false;
    // The pause the driver is told to keep between jobs. Timing and multi-job tests set it to 0 so
    // the gaps stay short.
    int pauseMs = 1000;
    // Counts ShowPreviewFrame calls. previewSize and previewPixelAspect keep only the last frame's
    // values.
    int previewFrames = 0;
    QSize previewSize;
    double previewPixelAspect = 0;
    // Returns steady-clock seconds as a double. The clock's epoch is unspecified, so only
    // differences between two values mean anything.
    static double Now()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    bool ShowsPreview() const override { return showsPreview; }
    int NextJobPauseMs() const override { return pauseMs; }
    // One entry per job start. Paired with jobEnds, it measures the gap between one job's end and
    // the next job's start.
    void PrepareForJob() override { jobStarts.push_back(Now()); }
    void ShowPreviewFrame(const QImage& picture, double pixelAspect) override
    {
        ++previewFrames;
        previewSize = picture.size();
        previewPixelAspect = pixelAspect;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // Accepts the suggested name unchanged and never cancels.
    bool SaveDialog(const std::string& suggestion, const std::string&, const std::string&, std::string& chosen) override
    {
        chosen = suggestion;
        return true;
    }
    // An empty folder counts as a cancelled dialog and returns false. The audio CD test relies on
    // this to see nothing start.
    bool FolderDialog(std::string& chosen) override
    {
        chosen = folder;
        return !folder.empty();
    }
    // Only the moment of each change is kept, not the text. The progress-rate test needs nothing
    // else.
    void SetPositionText(const std::string&) override { positionTimes.push_back(Now()); }
    void ProcessPendingEvents() override {}
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    // Every sound name is kept for Count. A "complete" sound also stamps the end time of a job.
    void PlaySound(const std::string& name) override
    {
        sounds.push_back(name);
        if (name == "complete")
            jobEnds.push_back(Now());
    }
    void Log(const std::string& line) override { logs.push_back(line); }
    // Does nothing unless a test has set onRepaint.
    void RepaintList() override
    {
        if (onRepaint)
            onRepaint();
    }
    // After a failure: recorded as a warning, answered with afterFailure and alwaysGoOn.
    TAfterFailure afterFailure = TAfterFailure::StopBatch;
    // Handed back through the always parameter as if the user had ticked the box. The failure test
    // checks whether it reaches settings.AlwaysGoOn.
    bool alwaysGoOn = false;
    int failureQuestions = 0;
    // Counts the questions and stores the message among the warnings. Asked failures therefore
    // show up in the same warnings count as plain ones.
    TAfterFailure AskAfterFailure(const std::string& message, bool& always) override
    {
        ++failureQuestions;
        warnings.push_back(message);
        always = alwaysGoOn;
        return afterFailure;
    }
    // One entry per ShowFailedJobs call. The failure test expects exactly one list when nobody was
    // asked.
    std::vector<std::vector<TFailedJob>> failureLists;
    void ShowFailedJobs(const std::vector<TFailedJob>& failed) override { failureLists.push_back(failed); }
    // An existing output: recorded, answered with existingOutput and forAllTheRest.
    TExistingOutput existingOutput = TExistingOutput::Replace;
    bool forAllTheRest = false;
    std::vector<std::string> existingOutputs, freeNames;
    // Records the existing output and the free name the driver offers, then answers with
    // existingOutput. forAll tells the driver whether the answer covers the remaining jobs.
    TExistingOutput AskExistingOutput(const std::string& output, const std::string& freeName, bool& forAll) override
    {
        existingOutputs.push_back(output);
        freeNames.push_back(freeName);
        forAll = forAllTheRest;
        return existingOutput;
    }
};

// A job list with its own engine and batch driver, as the desktop program and movelta-cli make them.
struct BatchRig {
    // The watermark is switched off so frames pass untouched unless a test turns it on. The end
    // callback sets ended and leaves the event loop, which is what lets RunBatch return.
    BatchRig()
    {
        LoadProfileCatalogue(catalogue);
        settings.WatermarkOn = false;
        driver.OnBatchEnded = [this] {
            ended = true;
            loop.quit();
        };
    }
    // Waits for the engine before the rig's members are destroyed.
    ~BatchRig() { engine.WaitFor(); }

    // Runs the batch until it is over (or a minute has passed).
    void RunBatch()
    {
        // ended is reset first because StartConversion can end the batch before it returns, for
        // example on a refusal or a cancelled dialog. Calling exec after quit would then block
        // until the timeout, so the loop is entered only when the batch is still running.
        ended = false;
        driver.StartConversion();
        if (!ended) {
            // Bounds the wait at 60 s. If the timer fires first, ended stays false and the
            // assertion below fails the test.
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Makes sure the engine is idle before the test looks at outputs and job state.
        engine.WaitFor();
        ASSERT_TRUE(ended) << "the batch did not end";
    }
    // Counts how many times the named sound was played during the rig's life.
    int Count(const std::string& sound) const
    {
        return int(std::count(front.sounds.begin(), front.sounds.end(), sound));
    }

    TAVProfileList catalogue;
    RecordingFrontEnd front;
    // Members are built in declaration order and destroyed in reverse. The list needs front and
    // catalogue, and the driver needs list, engine, front, settings and renderer, so this order
    // must be kept.
    TJobList list{front, catalogue};
    TAppSettings settings;
    TSubtitleRenderer renderer;
    TAVConverter engine;
    TBatchDriver driver{list, engine, front, settings, renderer, QtMainThreadInvoker()};
    QEventLoop loop;
    bool ended = false;
};

// The rig plus a temporary folder. The helpers below write their clips into that folder.
class Batch : public ::testing::Test, protected BatchRig {
protected:
    // Uses EXPECT rather than ASSERT because an ASSERT can only return from a void function, and
    // this helper returns the path.
    std::string Clip(const std::string& name, testsupport::ClipShape clip = Small())
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::MakeClip(path, clip));
        return path;
    }
    // A 1-second 160x120 clip. Every other ClipShape field keeps its default.
    static testsupport::ClipShape Small()
    {
        testsupport::ClipShape s;
        s.seconds = 1;
        s.width = 160;
        s.height = 120;
        return s;
    }
    // A clip of one grey colour, where anything drawn into the picture stands out.
    std::string Grey(const std::string& name, int seconds)
    {
        // 320x240 at 25 fps for the given number of seconds, with a sine tone, encoded as H.264
        // and AAC. The colour 0x808080 is why the pixel checks compare against 128,128,128.
        std::string path = dir.file(name);
        const std::string d = std::to_string(seconds);
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:s=320x240:r=25:d=" + d, "-f", "lavfi",
                                         "-i", "sine=d=" + d, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                         "yuv420p", "-c:a", "aac", path}));
        return path;
    }
    // A failed AddFile records the path. The ASSERT only leaves this helper, so the calling test
    // goes on.
    void Add(const std::string& path) { ASSERT_TRUE(list.AddFile(path)) << path; }

    testsupport::TempDir dir;
};

// Both rows must be unchecked after success, at Progress 100 with the done list key, hold one
// converted video stream, and give an output about 1 s long (±0.15 s).
TEST_F(Batch, ConvertsEveryCheckedJobInListOrder)
{
    Add(Clip("one.mp4"));
    Add(Clip("two.mp4"));
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 2u);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(driver.Outcomes()[size_t(row)].Row, row);
        EXPECT_TRUE(driver.Outcomes()[size_t(row)].Completed) << driver.Outcomes()[size_t(row)].Error;
        const TOneFile& job = list.GetOneFile(row);
        EXPECT_FALSE(list.Row(row).Checked);
        EXPECT_EQ(job.Progress, 100);
        EXPECT_EQ(job.ListKey, kListKeyDone);
        EXPECT_EQ(job.Converted.VideoCount, 1);
        EXPECT_NEAR(testsupport::ProbeDuration(job.Opcje.OutputFile), 1.0, 0.15);
    }
    EXPECT_EQ(Count("complete"), 2);
    EXPECT_FALSE(list.BatchRunning);
}

// A job made to fit a size: two passes at the rate its length after trims leaves beside the sound give a
// file of at most the size and at least nine tenths of it; the pass statistics are gone afterwards. A size
// the job cannot fit at a watchable picture is refused before anything is written, naming the smallest.
TEST_F(Batch, FitASizeOutputIsAtMostTheSizeAndNearIt)
{
    // Adds the target that SetOutputOption picks by the name "Fit a size-H.264 MP4 to fit 8 MB".
    LoadExtraTargets(catalogue);
    // Moving noise: the encoder can spend every bit it is given.
    const std::string noise = dir.file("noise.mkv");
    // Lossless FFV1/FLAC noise, so the source is far larger than any target and the size of the
    // result depends only on the rate chosen.
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=6,noise=alls=60:allf=t", "-f",
                                     "lavfi", "-i", "sine=d=6", "-c:v", "ffv1", "-c:a", "flac", noise}));
    struct Case {
        const char* size;  // MB
        int64_t trimStart, trimStop;
    };
    // Two whole 6-second runs and one trimmed from 1000 to 5000 ms, which leaves 4 s for 0.3 MB.
    const Case cases[] = {{"0.45", 0, 0}, {"0.9", 0, 0}, {"0.3", 1000, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " MB, trim " + std::to_string(c.trimStart) + "-" +
                     std::to_string(c.trimStop));
        list.RemoveAll();
        Add(noise);
        ASSERT_TRUE(list.SetOutputOption(0, noise, "Fit a size-H.264 MP4 to fit 8 MB"));
        TOneFile& job = list.GetOneFile(0);
        // Replacing the options makes the FitSize value set here take effect in place of the
        // target's 8 MB.
        job.Opcje.Profile->Options = TStringList{std::string("FitSize=") + c.size};
        if (c.trimStop > 0) {
            job.VideoEdit.Trim = 1;
            job.VideoEdit.TrimStart = c.trimStart;
            job.VideoEdit.TrimStop = c.trimStop;
        }
        RunBatch();
        ASSERT_FALSE(driver.Outcomes().empty());
        ASSERT_TRUE(driver.Outcomes().back().Completed) << driver.Outcomes().back().Error;
        const std::string out = list.GetOneFile(0).Opcje.OutputFile;
        // MB means 1048576 bytes here. For "0.45", limit is 471859.2 bytes and the file must fall
        // between 424673.28 and 471859.2 bytes.
        const double limit = std::stod(c.size) * 1048576;
        const double size = double(fs::file_size(out));
        EXPECT_LE(size, limit);
        EXPECT_GE(size, 0.9 * limit);
        EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "v:0"), "h264");
        fs::remove(out);
    }
    // rfind with position 0 is a starts-with check. No file in the temp folder may begin with the
    // pass-statistics prefix carrying this process's id.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("movelta-pass-" + std::to_string(getpid()) + "-", 0),
                  std::string::npos)
            << entry.path();

    // 0.05 MB for 6 s is too small. The single warning must name the source, the asked size and
    // the smallest workable size, 1 MB, and no output may exist.
    list.RemoveAll();
    Add(noise);
    ASSERT_TRUE(list.SetOutputOption(0, noise, "Fit a size-H.264 MP4 to fit 8 MB"));
    list.GetOneFile(0).Opcje.Profile->Options = TStringList{"FitSize=0.05"};
    RunBatch();
    ASSERT_EQ(front.warnings.size(), 1u);
    EXPECT_NE(front.warnings[0].find(noise), std::string::npos) << front.warnings[0];
    EXPECT_NE(front.warnings[0].find("too long to fit 0.05 MB"), std::string::npos) << front.warnings[0];
    EXPECT_NE(front.warnings[0].find("the smallest size that works is 1 MB"), std::string::npos) << front.warnings[0];
    EXPECT_FALSE(fs::exists(list.GetOneFile(0).Opcje.OutputFile));
}

// The smallest size named for a job that does not fit is one that fits, and a megabyte less does not; what
// fits leaves room for the sound and the margin.
TEST(FitSizePlan, SmallestSizeFitsAndTheRateLeavesRoomForSound)
{
    struct Case {
        int64_t lengthMs, audioBitrate;
    };
    // Lengths run from 1 s to an hour, one of them without sound. 1024 bytes is too small for
    // every one of them.
    for (const Case& c : {Case{300000, 96000}, Case{3600000, 128000}, Case{45000, 0}, Case{1000, 128000}}) {
        SCOPED_TRACE(c.lengthMs);
        const TFitSizePlan tiny = PlanFitSize(1024, c.lengthMs, c.audioBitrate);
        ASSERT_FALSE(tiny.Fits);
        const TFitSizePlan smallest = PlanFitSize(tiny.SmallestBytes, c.lengthMs, c.audioBitrate);
        ASSERT_TRUE(smallest.Fits);
        EXPECT_GE(smallest.VideoBitrate, kWatchableVideoBitrate);
        // The planned video rate plus the sound rate, over the length in seconds and divided by 8,
        // is the size in bytes. It must not exceed SmallestBytes.
        EXPECT_LE(double(smallest.VideoBitrate + c.audioBitrate) * c.lengthMs / 1000 / 8, tiny.SmallestBytes);
        // Only checked above one MiB, where subtracting a MiB still leaves a positive size.
        if (tiny.SmallestBytes > 1048576) {
            EXPECT_FALSE(PlanFitSize(tiny.SmallestBytes - 1048576, c.lengthMs, c.audioBitrate).Fits);
        }
    }
    // Whole megabytes print without decimals. Half a MiB, 524288 bytes, prints as "0.5 MB".
    EXPECT_EQ(MegabytesText(8 * 1048576), "8 MB");
    EXPECT_EQ(MegabytesText(524288), "0.5 MB");
}

// loudnorm's report read from the log: the last one counts, a comma may stand for the point, and silence
// (minus infinity) or a log without a report measures nothing.
TEST(LoudnessReport, ReadFromTheLog)
{
    // A report shaped like loudnorm's JSON block, after the filter's own line.
    const std::string report = "[Parsed_loudnorm_0 @ 0x1] \n{\n\t\"input_i\" : \"-37.52\",\n\t\"input_tp\" : "
                               "\"-34.01\",\n\t\"input_lra\" : \"0.00\",\n\t\"input_thresh\" : \"-47.52\",\n\t"
                               "\"output_i\" : \"-16.02\",\n\t\"target_offset\" : \"0.02\"\n}\n";
    // The earlier "input_i" of -5.00 comes first, so reading -37.52 shows that the last report
    // wins.
    TLoudnessMeasure m = ParseLoudnessReport("an earlier line \"input_i\" : \"-5.00\"\n" + report);
    ASSERT_TRUE(m.Valid);
    EXPECT_DOUBLE_EQ(m.Integrated, -37.52);
    EXPECT_DOUBLE_EQ(m.TruePeak, -34.01);
    EXPECT_DOUBLE_EQ(m.Threshold, -47.52);
    EXPECT_DOUBLE_EQ(m.Offset, 0.02);
    std::string comma = report;
    comma.replace(comma.find("-37.52"), 6, "-37,52");
    EXPECT_DOUBLE_EQ(ParseLoudnessReport(comma).Integrated, -37.52);
    std::string silent = report;
    silent.replace(silent.find("-37.52"), 6, "-inf");
    EXPECT_FALSE(ParseLoudnessReport(silent).Valid);
    EXPECT_FALSE(ParseLoudnessReport("no report here").Valid);
    // Builds the second-pass filter for a target of -16 from the measurement. The text must carry
    // the measured integrated value, linear mode and a resample to 44100 Hz.
    const std::string level = LoudnessApplyFilter(-16, m, 44100);
    EXPECT_NE(level.find("measured_I=-37.52"), std::string::npos) << level;
    EXPECT_NE(level.find("linear=true"), std::string::npos) << level;
    EXPECT_NE(level.find("aresample=44100"), std::string::npos) << level;
}

// The refusal comes before any job starts. There must be exactly one message, naming the first
// row's file and pointing to "Join with encoding", and no outcomes, no output, and BatchRunning
// false afterwards.
TEST_F(Batch, JoinWithoutEncodingRefusesOtherCodecsNamingTheFile)
{
    Add(Clip("one.avi"));
    Add(Clip("two.avi"));
    list.ActionIndex = jaJoinCopy;
    RunBatch();
    EXPECT_TRUE(driver.Refused());
    ASSERT_EQ(front.messages.size(), 1u);
    EXPECT_NE(front.messages[0].find(list.GetOneFile(0).FileName), std::string::npos) << front.messages[0];
    EXPECT_NE(front.messages[0].find("not H.264"), std::string::npos) << front.messages[0];
    EXPECT_NE(front.messages[0].find("Join with encoding"), std::string::npos) << front.messages[0];
    EXPECT_TRUE(driver.Outcomes().empty());
    EXPECT_FALSE(fs::exists(list.GetOneFile(0).Opcje.OutputFile));
    EXPECT_FALSE(list.BatchRunning);
}

TEST_F(Batch, AddingAudioNeedsOneVideoFirst)
{
    testsupport::ClipShape sound = Small();
    sound.video = false;
    Add(Clip("sound.wav", sound));
    Add(Clip("video.mp4"));
    list.ActionIndex = jaAddAudio;
    RunBatch();
    // The only message must be the list's own text at index 20, shown because the sound file is
    // first in the list.
    EXPECT_EQ(front.messages, std::vector<std::string>{list.Messages[20]});
    EXPECT_TRUE(driver.Outcomes().empty());
}

TEST_F(Batch, JoinWithoutEncodingWritesOneMatroskaFileAndNothingElse)
{
    // Three 1-second MP4 clips joined without encoding.
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        Add(Clip(name));
    list.ActionIndex = jaJoinCopy;
    RunBatch();
    const TOneFile& job = list.GetOneFile(0);
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    EXPECT_TRUE(driver.Outcomes()[0].Completed) << driver.Outcomes()[0].Error;
    // Even from MP4 sources the join is written as Matroska, about 3 s long (±0.1 s).
    EXPECT_EQ(fs::path(job.Opcje.OutputFile).extension(), ".mkv");
    EXPECT_EQ(testsupport::ProbeEntry(job.Opcje.OutputFile, "format=format_name"), "matroska,webm");
    EXPECT_NEAR(testsupport::ProbeDuration(job.Opcje.OutputFile), 3.0, 0.1);
    int files = 0;
    // Counts the entries of the output folder. The loop variable is unused, hence the attribute.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(job.Opcje.OutputFile).parent_path()))
        ++files;
    // Only one "complete" sound plays for the whole join.
    EXPECT_EQ(files, 4);  // the three sources and the output
    EXPECT_EQ(Count("complete"), 1);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(list.Row(row).Checked);  // the rows of a join stay checked
        EXPECT_EQ(list.GetOneFile(row).Converting, 0);
    }
}

// The loudest sample of a stretch of a file's sound (16-bit, mono mix); -1 when nothing could be decoded.
int PeakLevel(const std::string& file, double from, double seconds)
{
    return testsupport::PeakLevel(testsupport::DecodeAudio(file, 44100, from, seconds));
}

double StreamDuration(const std::string& file, const std::string& stream)
{
    // Returns -1 when ffprobe gives no duration, so the NEAR checks fail instead of std::stod
    // throwing on an empty string.
    std::string d = testsupport::ProbeEntry(file, "stream=duration", stream);
    return d.empty() ? -1 : std::stod(d);
}

TEST_F(Batch, JoinWithEncodingGivesAClipWithoutSoundSilenceOfItsLength)
{
    testsupport::ClipShape loud = Small(), quiet = Small(), last = Small();
    // 2 s with sound, 1.5 s without, and 1 s at a different size: 4.5 s in all.
    loud.seconds = 2;
    quiet.seconds = 1.5;
    quiet.audio = false;
    last.seconds = 1;
    last.width = 320;  // another size: scaled to the first
    last.height = 240;
    Add(Clip("a.mp4", loud));
    Add(Clip("c.mkv", quiet));
    Add(Clip("b.mp4", last));
    list.ChooseOutput(0, "Video", "MP4");
    list.ActionIndex = jaJoinEncode;
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    ASSERT_TRUE(driver.Outcomes()[0].Completed) << driver.Outcomes()[0].Error;
    const std::string out = list.GetOneFile(0).Opcje.OutputFile;
    EXPECT_NEAR(testsupport::ProbeDuration(out), 4.5, 0.2);
    double video = StreamDuration(out, "v:0"), audio = StreamDuration(out, "a:0");
    EXPECT_NEAR(video, 4.5, 0.2);
    EXPECT_NEAR(audio, video, 0.1);
    // Tone, silence, tone: the last clip's sound starts with its picture.
    EXPECT_GT(PeakLevel(out, 0.2, 1.6), 1000);
    EXPECT_LT(PeakLevel(out, 2.1, 1.3), 100);
    EXPECT_GT(PeakLevel(out, 3.6, 0.8), 1000);
    // Neither the missing sound nor the different size may raise a warning.
    EXPECT_TRUE(front.warnings.empty());
}

TEST_F(Batch, JoinWithEncodingRefusesAFileWithoutPictureNamingIt)
{
    testsupport::ClipShape sound = Small();
    sound.video = false;
    Add(Clip("video.mp4"));
    std::string wav = Clip("sound only.wav", sound);
    Add(wav);
    list.ActionIndex = jaJoinEncode;
    RunBatch();
    EXPECT_TRUE(driver.Refused());
    ASSERT_EQ(front.messages.size(), 1u);
    // The path must appear in double quotes in the message.
    EXPECT_NE(front.messages[0].find("\"" + wav + "\""), std::string::npos) << front.messages[0];
    EXPECT_NE(front.messages[0].find("no picture"), std::string::npos) << front.messages[0];
    EXPECT_TRUE(driver.Outcomes().empty());
    EXPECT_FALSE(fs::exists(list.GetOneFile(0).Opcje.OutputFile));
    // No row may be left marked as converting after the refusal.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(list.GetOneFile(row).Converting, 0) << row;
    EXPECT_FALSE(list.BatchRunning);
}

TEST_F(Batch, JoinWithEncodingFailureNamesTheFileNotTheGraph)
{
    Add(Clip("a.mp4"));
    std::string broken = Clip("b.mp4");
    Add(broken);
    // The file was added while it was still a real clip and is overwritten only afterwards, so the
    // failure happens during the batch.
    std::ofstream(broken, std::ios::trunc) << "not a media file any more";
    list.ActionIndex = jaJoinEncode;
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    EXPECT_FALSE(driver.Outcomes()[0].Completed);
    ASSERT_EQ(front.warnings.size(), 1u);
    // The user's warning names the file in quotes and leaves out filter-graph text. The graph,
    // with its "amovie=" source, goes to the first log line.
    EXPECT_EQ(front.warnings[0].find("movie="), std::string::npos) << front.warnings[0];
    EXPECT_NE(front.warnings[0].find("\"" + broken + "\""), std::string::npos) << front.warnings[0];
    ASSERT_FALSE(front.logs.empty());
    EXPECT_NE(front.logs[0].find("amovie="), std::string::npos) << front.logs[0];
}

TEST_F(Batch, StoppedJobKeepsItsMarkAndEndsTheBatch)
{
    testsupport::ClipShape longer = Small();
    // 20 s at 320x240 gives the stop time to land well before the end.
    longer.seconds = 20;
    longer.width = 320;
    longer.height = 240;
    Add(Clip("long.mp4", longer));
    Add(Clip("next.mp4"));
    bool stopped = false;
    // Stops the job once it is converting and has shown progress, and only once.
    front.onRepaint = [&] {
        if (!stopped && list.GetOneFile(0).Converting && list.GetOneFile(0).Progress > 0) {
            stopped = true;
            // The operation movelta-cli uses on a stop signal.
            EXPECT_TRUE(driver.StopCurrentJob());
        }
    };
    RunBatch();
    ASSERT_TRUE(stopped);
    // With no job converting, StopCurrentJob reports false.
    EXPECT_FALSE(driver.StopCurrentJob());  // nothing converts any more
    const TOneFile& job = list.GetOneFile(0);
    EXPECT_EQ(job.StoppedByUser, 1);
    EXPECT_EQ(job.Converting, 0);
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    // Outcomes keep growing across runs of the same driver, which is why the second run below
    // expects two of them.
    EXPECT_TRUE(driver.Outcomes()[0].Stopped);
    // The stopped output is a complete file of what was converted so far.
    double partial = testsupport::ProbeDuration(job.Opcje.OutputFile);
    // The partial output must play and be shorter than the 20-second source.
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, 19);
    // The next job was not started.
    EXPECT_TRUE(list.Row(1).Checked);
    EXPECT_FALSE(fs::exists(list.GetOneFile(1).Opcje.OutputFile));

    // Starting again converts it anew.
    front.onRepaint = nullptr;
    // Row 0 was left unchecked by the stop. Rechecking it and unchecking row 1 reruns only the
    // first job.
    list.Row(1).Checked = false;
    list.Row(0).Checked = true;
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 2u);
    EXPECT_TRUE(driver.Outcomes()[1].Completed) << driver.Outcomes()[1].Error;
    // The second run writes the same output path, now with the full 20 s (±0.3 s).
    EXPECT_NEAR(testsupport::ProbeDuration(job.Opcje.OutputFile), 20.0, 0.3);
}

TEST_F(Batch, VanishedSourceFailsAndLeavesTheOtherJobs)
{
    std::string gone = Clip("gone.mp4");
    Add(gone);
    Add(Clip("kept.mp4"));
    // The source is removed after AddFile accepted it.
    fs::remove(gone);
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    EXPECT_FALSE(driver.Outcomes()[0].Completed);
    EXPECT_FALSE(driver.Outcomes()[0].Error.empty());
    // The front end's default answer after a failure is StopBatch, so row 1 stays checked and
    // unconverted. That single failure gives one warning and one "error" sound.
    EXPECT_EQ(front.warnings.size(), 1u);
    EXPECT_EQ(Count("error"), 1);
    EXPECT_NE(list.GetOneFile(0).Progress, 100);
    EXPECT_TRUE(list.Row(1).Checked);
    EXPECT_EQ(list.GetOneFile(1).Converting, 0);
    EXPECT_FALSE(fs::exists(list.GetOneFile(1).Opcje.OutputFile));
    EXPECT_FALSE(list.BatchRunning);
}

TEST_F(Batch, AnOutputThatIsASourceIsRefusedBeforeAnythingIsOpened)
{
    std::string a = Clip("a.mp4"), b = Clip("b.mp4");
    Add(a);
    Add(b);
    fs::create_symlink(a, dir.file("link-to-a.mp4"));
    const auto sizeOfB = fs::file_size(b), sizeOfA = fs::file_size(a);
    // The other job's source, this job's own source through a link, and through a relative path.
    testsupport::CurrentDirScope here(dir.path());
    // Three spellings of a source as output: the other job's file, this job's own file through a
    // symlink, and a relative path.
    for (const std::string& output : {b, dir.file("link-to-a.mp4"), std::string("./b.mp4")}) {
        list.GetOneFile(0).Opcje.OutputFile = output;
        // Both rows are checked again and old warnings cleared, so each spelling is tested on its
        // own. back() reads this run's outcome.
        list.Row(0).Checked = true;
        list.Row(1).Checked = true;
        front.warnings.clear();
        RunBatch();
        ASSERT_EQ(front.warnings.size(), 1u) << output;
        // The warning must be the message followed by the output exactly as written, not a
        // resolved path.
        EXPECT_EQ(front.warnings[0], kOutputIsSourceMessage + output);
        EXPECT_FALSE(driver.Outcomes().back().Completed);
        EXPECT_EQ(list.GetOneFile(0).State, TJobState::Failed);
        // Neither source may change in size, and the link must still be a link rather than a
        // replaced file.
        EXPECT_EQ(fs::file_size(a), sizeOfA) << output;
        EXPECT_EQ(fs::file_size(b), sizeOfB) << output;
        EXPECT_TRUE(fs::is_symlink(dir.file("link-to-a.mp4")));
    }
    // b still decodes to its 25 frames after all three attempts.
    EXPECT_EQ(testsupport::CountFrames(b), 25);
}

TEST_F(Batch, TrimFromBeyondTheEndIsRefused)
{
    Add(Clip("short.mp4"));
    TVideoEdit& e = list.GetOneFile(0).VideoEdit;
    e.Trim = 1;
    // The trim from 10 s to 20 s starts past the end of a 1-second clip.
    e.TrimStart = 10000;
    e.TrimStop = 20000;
    RunBatch();
    ASSERT_EQ(front.warnings.size(), 1u);
    // rfind at position 0 tests that the warning starts with this text.
    EXPECT_EQ(front.warnings[0].rfind("The trim starts at 00:00:10, after the end of the source (00:00:01)", 0), 0u)
        << front.warnings[0];
    EXPECT_FALSE(fs::exists(list.GetOneFile(0).Opcje.OutputFile));
}

TEST_F(Batch, SourceEndingWellBeforeItsLengthFails)
{
    // The index at the front gives the length (8 s); the data stops at the end of the picture at 2.88 s
    // (whole packets: the demuxer just meets the end of the file, as when a copy was cut short).
    testsupport::ClipShape clip = Small();
    clip.seconds = 8;
    // +faststart moves the index to the front of the file, so the 8-second length stays known
    // after the tail is cut off.
    clip.codecArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart"};
    std::string source = Clip("cut.mp4", clip);
    Add(source);
    // One CSV line per video packet: time, size in bytes, byte position.
    auto packets = testsupport::Run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                     "packet=pts_time,size,pos", "-of", "csv=p=0", source});
    std::istringstream lines(packets.out);
    std::string line;
    uintmax_t cut = 0;
    // Lines that do not parse into three numbers are skipped. The cut falls just after the first
    // packet at or past 2.85 s, at pos + size.
    while (cut == 0 && std::getline(lines, line)) {
        double pts = 0;
        unsigned long long size = 0, pos = 0;
        if (std::sscanf(line.c_str(), "%lf,%llu,%llu", &pts, &size, &pos) == 3 && pts >= 2.85)
            cut = pos + size;
    }
    ASSERT_GT(cut, 0u) << packets.out;
    // Cuts the file on a packet boundary.
    fs::resize_file(source, cut);
    Add(Clip("whole.mp4"));
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    EXPECT_FALSE(driver.Outcomes()[0].Completed);
    ASSERT_EQ(front.warnings.size(), 1u);
    // The warning starts with the ended-at time, then names the full length and the source.
    EXPECT_EQ(front.warnings[0].rfind("The source ended at 00:00:0", 0), 0u) << front.warnings[0];
    EXPECT_NE(front.warnings[0].find(" of 00:00:08: " + source), std::string::npos) << front.warnings[0];
    // Where it broke off, and the part that could be read is kept.
    EXPECT_NE(front.warnings[0].find("\n" + source + " damaged between 2.9 s and the end: 5.1 s could not be read"),
              std::string::npos)
        << front.warnings[0];
    const TOneFile& job = list.GetOneFile(0);
    EXPECT_EQ(job.State, TJobState::Failed);
    TRowView row = list.DrawRow(0);
    // A failed row hides its progress bar and is not shown as finished.
    EXPECT_FALSE(row.ProgressVisible);
    EXPECT_NE(row.Progress, 100);
    // What could be read is kept as an output about 2.9 s long (±0.3 s).
    EXPECT_NEAR(testsupport::ProbeDuration(job.Opcje.OutputFile), 2.9, 0.3);
    // A whole source converts as before, with a trim inside its length too.
    list.Row(0).Checked = false;
    list.GetOneFile(1).VideoEdit.Trim = 1;
    list.GetOneFile(1).VideoEdit.TrimStart = 200;
    list.GetOneFile(1).VideoEdit.TrimStop = 5000;
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 2u);
    EXPECT_TRUE(driver.Outcomes()[1].Completed) << driver.Outcomes()[1].Error;
}

TEST_F(Batch, SubtitleFileThatCannotBeReadFailsTheJob)
{
    Add(Clip("video.mp4"));
    std::string ssa = dir.file("broken.ssa");
    // A file with a Script Info section and no events.
    std::ofstream(ssa) << "[Script Info]\nTitle: no events here\n";
    list.SetSubtitleFile(0, ssa);
    RunBatch();
    ASSERT_EQ(front.warnings.size(), 1u);
    EXPECT_NE(front.warnings[0].find(NoEventsSectionMessage), std::string::npos) << front.warnings[0];
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    EXPECT_EQ(driver.Outcomes()[0].Row, 0);
    EXPECT_FALSE(driver.Outcomes()[0].Completed);
    // The list key reads done, yet the row stays checked and the job is Failed with the warning as
    // its Reason.
    EXPECT_EQ(list.GetOneFile(0).ListKey, kListKeyDone);
    // A failed job is not done: it stays checked, marked failed with its reason.
    EXPECT_TRUE(list.Row(0).Checked);
    EXPECT_EQ(list.GetOneFile(0).State, TJobState::Failed);
    EXPECT_EQ(list.GetOneFile(0).Reason, front.warnings[0]);
    EXPECT_FALSE(fs::exists(list.GetOneFile(0).Opcje.OutputFile));
}

TEST_F(Batch, ProgressShowsAtMostTenTimesASecond)
{
    testsupport::ClipShape longer = Small();
    // 8 s gives enough changes to check the rate over whole seconds.
    longer.seconds = 8;
    Add(Clip("long.mp4", longer));
    RunBatch();
    const auto& t = front.positionTimes;
    ASSERT_GE(t.size(), 2u);
    // One change per tick of the 100 ms timer: in any second at most ten ticks (eleven at its edges).
    for (size_t i = 0; i < t.size(); ++i) {
        size_t inSecond = 0;
        for (size_t j = i; j < t.size() && t[j] - t[i] < 1.0; ++j)
            ++inSecond;
        EXPECT_LE(inSecond, 11u) << "from change " << i;
    }
    // The engine steps more often than the text changes, so the text is not updated on every step.
    EXPECT_GT(engine.StepCount(), int64_t(t.size()));
}

TEST_F(Batch, AudioCdTracksAllConvertToTheirOwnLengthAndTone)
{
    // Three tones of different lengths (220, 440 and 660 Hz); the last track ends where the image ends.
    const int sectors[] = {150, 75, 110};
    // At 75 sectors a second, the three tracks last 2 s, 1 s and about 1.47 s.
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {sectors[0], sectors[1], sectors[2]});
    ASSERT_TRUE(list.AddAudioCD(cue));
    ASSERT_EQ(list.Count(), 3);
    // After AddAudioCD, the output field of a track row reads "CD".
    EXPECT_EQ(list.GetOneFile(0).Opcje.OutputFile, "CD");

    // Cancelled folder dialog: nothing starts.
    RunBatch();
    EXPECT_TRUE(driver.Outcomes().empty());

    testsupport::TempDir out;
    front.folder = out.path().string();
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 3u);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(driver.Outcomes()[size_t(row)].Completed) << driver.Outcomes()[size_t(row)].Error;
        const std::string file = list.GetOneFile(row).Opcje.OutputFile;
        EXPECT_EQ(file, (out.path() / ("track_" + std::to_string(row + 1) + "_CD_(Movelta).mp3")).string());
        std::vector<int16_t> sound = testsupport::DecodeAudio(file);
        // Each length must match its track's sectors over 75 to within one sector, 1/75 s.
        EXPECT_NEAR(sound.size() / 44100.0, sectors[row] / 75.0, 1.0 / 75);
        // The pitch is measured over at most the first second of samples.
        sound.resize(std::min(sound.size(), size_t(44100)));
        EXPECT_NEAR(testsupport::ToneHz(sound, 44100), 220.0 * (row + 1), 15);
    }
}

TEST_F(Batch, AudioCdLastTrackStopsWithinTwoSecondsWithAReadableFile)
{
    // The last track lasts 90 s (6750 sectors), and only it stays checked.
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {75, 75, 90 * 75});
    ASSERT_TRUE(list.AddAudioCD(cue));
    list.Row(0).Checked = false;
    list.Row(1).Checked = false;
    testsupport::TempDir out;
    front.folder = out.path().string();
    std::chrono::steady_clock::time_point stoppedAt;
    bool stopped = false;
    front.onRepaint = [&] {
        if (!stopped && list.GetOneFile(2).Converting && list.GetOneFile(2).Progress > 0) {
            stopped = true;
            stoppedAt = std::chrono::steady_clock::now();
            // Stops row 2 through StopJobOrShowInfo with that row's index.
            driver.StopJobOrShowInfo(2);
        }
    };
    RunBatch();
    ASSERT_TRUE(stopped);
    // The batch must have ended less than 2 s after the stop.
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(2));
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    EXPECT_TRUE(driver.Outcomes()[0].Stopped);
    EXPECT_TRUE(front.warnings.empty());
    double partial = testsupport::DecodeAudio(list.GetOneFile(2).Opcje.OutputFile).size() / 44100.0;
    EXPECT_GT(partial, 0);
    // The stopped track still decodes, and it is shorter than the 90-second track.
    EXPECT_LT(partial, 89);
}

TEST_F(Batch, AudioCdImageShorterThanItsCueSheetEndsWithAMessage)
{
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {150, 75, 110});
    // 2352 bytes per sector. The tracks span sectors 0–149, 150–224 and 225–334, so 200 sectors
    // end inside track 2.
    fs::resize_file(dir.file("disc.bin"), uint64_t(200) * 2352);  // cut inside track 2
    ASSERT_TRUE(list.AddAudioCD(cue));
    ASSERT_EQ(list.Count(), 3);
    testsupport::TempDir out;
    front.folder = out.path().string();
    // Row 0 is unchecked, so the first and only outcome belongs to row 1.
    list.Row(0).Checked = false;
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    EXPECT_EQ(driver.Outcomes()[0].Row, 1);
    EXPECT_FALSE(driver.Outcomes()[0].Completed);
    ASSERT_EQ(front.warnings.size(), 1u);
    EXPECT_NE(front.warnings[0].find("the disc ends at sector 200"), std::string::npos) << front.warnings[0];
    EXPECT_FALSE(list.BatchRunning);
}

TEST_F(Batch, AudioCdThatBecomesUnreadableMidTrackFailsNamingTheSector)
{
    // One 60-second track, 4500 sectors.
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {60 * 75});
    ASSERT_TRUE(list.AddAudioCD(cue));
    testsupport::TempDir out;
    front.folder = out.path().string();
    bool cut = false;
    front.onRepaint = [&] {
        if (!cut && list.GetOneFile(0).Converting && list.GetOneFile(0).Progress > 0) {
            cut = true;  // the rest of the disc cannot be read from now on
            // Cuts the image at 50 s, 3750 sectors of 2352 bytes, while the track converts.
            fs::resize_file(dir.file("disc.bin"), uint64_t(50 * 75) * 2352);
        }
    };
    RunBatch();
    ASSERT_TRUE(cut);
    ASSERT_EQ(driver.Outcomes().size(), 1u);
    EXPECT_FALSE(driver.Outcomes()[0].Completed);
    ASSERT_EQ(front.warnings.size(), 1u);
    // The first sector past the cut (or one a little later that the image reader had buffered).
    size_t at = front.warnings[0].find("sector ");
    ASSERT_NE(at, std::string::npos) << front.warnings[0];
    // Reads the number after "sector ", which is seven characters long.
    int sector = std::atoi(front.warnings[0].c_str() + at + 7);
    EXPECT_GE(sector, 3750) << front.warnings[0];
    EXPECT_LT(sector, 3800) << front.warnings[0];
    EXPECT_NE(list.GetOneFile(0).Progress, 100);
}

TEST_F(Batch, NothingToDrawHandsNoFrameToTheFrontEnd)
{
    Add(Clip("plain.mp4", Small()));
    // The row is selected, but the front end shows no preview, so nothing asks for frames.
    list.Select(0);  // selected, but this front end shows no preview
    RunBatch();
    ASSERT_TRUE(driver.Outcomes()[0].Completed) << driver.Outcomes()[0].Error;
    // A 1-second clip at 25 fps passes about 25 frames. The watermark is off and there is no
    // preview or subtitle, so none is converted for drawing.
    EXPECT_GE(driver.Overlay().FrameCount(), 24);
    EXPECT_EQ(driver.Overlay().ConvertedFrames(), 0);
    EXPECT_EQ(front.previewFrames, 0);
}

TEST_F(Batch, ShownPreviewGetsEveryNinetiethFrameOfTheSelectedJob)
{
    testsupport::ClipShape longer = Small();
    // 4 s at 25 fps is 100 frames, so exactly one ninetieth frame exists.
    longer.seconds = 4;
    Add(Clip("shown.mp4", longer));
    front.showsPreview = true;
    list.Select(0);
    RunBatch();
    ASSERT_TRUE(driver.Outcomes()[0].Completed) << driver.Outcomes()[0].Error;
    EXPECT_GE(driver.Overlay().FrameCount(), 90);
    EXPECT_EQ(front.previewFrames, driver.Overlay().FrameCount() / 90);
    // Only the frames handed to the preview were converted, since nothing is drawn into the
    // picture.
    EXPECT_EQ(driver.Overlay().ConvertedFrames(), front.previewFrames);
    // The preview keeps the source's stored 160x120 size.
    EXPECT_EQ(front.previewSize, QSize(160, 120));
}

// The preview is told the pixel shape of the output: the source's where the job keeps it, the one that
// gives the job's aspect where the job sets one.
TEST(BatchPreviewShape, ThePreviewGetsTheOutputsPixelShape)
{
    struct Case {
        const char* name;
        int width, height;
        const char* sar;  // of the source
        int aspectEntry;  // the job's Aspect (0 Auto, 2 "16:9")
        double pixelAspect;
    } cases[] = {
        {"square", 160, 120, "1", 0, 1.0},
        {"wide-pixels", 176, 120, "40/33", 0, 40.0 / 33},  // 16:9 shown
        {"aspect-asked", 160, 120, "1", 2, 16.0 / 9 * 120 / 160},
    };
    for (const Case& c : cases) {
        // A plain TEST, so each case builds its own rig and folder.
        BatchRig rig;
        testsupport::TempDir dir;
        const std::string clip = dir.file(std::string(c.name) + ".mp4");
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_TRUE(
            testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=" + size + ":r=25:d=4", "-vf",
                                 std::string("setsar=") + c.sar, "-c:v", "libx264", "-preset", "ultrafast", clip}));
        ASSERT_TRUE(rig.list.AddFile(clip));
        rig.list.GetOneFile(0).VideoEdit.AspectRatio = c.aspectEntry;
        rig.front.showsPreview = true;
        rig.list.Select(0);
        rig.RunBatch();
        ASSERT_TRUE(rig.driver.Outcomes()[0].Completed) << c.name << ": " << rig.driver.Outcomes()[0].Error;
        ASSERT_GT(rig.front.previewFrames, 0) << c.name;
        // The preview keeps the source's stored size. Only the pixel aspect carries the shape.
        EXPECT_EQ(rig.front.previewSize, QSize(c.width, c.height)) << c.name;
        EXPECT_NEAR(rig.front.previewPixelAspect, c.pixelAspect, 0.005) << c.name;
    }
}

TEST_F(Batch, WatermarkIsDrawnIntoEveryFrame)
{
    Add(Grey("grey.mp4", 2));
    settings.WatermarkOn = true;
    // The rig starts with the watermark off, so it is switched on here with half opacity.
    settings.WatermarkOpacity = 50;
    RunBatch();
    ASSERT_TRUE(driver.Outcomes()[0].Completed) << driver.Outcomes()[0].Error;
    // 2 s at 25 fps is 50 frames, and every one of them has to be converted for drawing.
    EXPECT_GE(driver.Overlay().FrameCount(), 49);
    EXPECT_EQ(driver.Overlay().ConvertedFrames(), driver.Overlay().FrameCount());
    const std::string out = list.GetOneFile(0).Opcje.OutputFile;
    // Checks one frame at the start and one later, so the mark is present throughout.
    for (double t : {0.0, 1.5}) {
        auto frame = testsupport::ReadFrame(out, t);
        ASSERT_EQ(frame.width, 320);
        // The lower right corner carries the text; the rest of the picture stays grey.
        EXPECT_GT(frame.MaxDeviation(100, 190, 210, 35, 128, 128, 128), 40) << t;
        EXPECT_LT(frame.MaxDeviation(0, 0, 320, 150, 128, 128, 128), 8) << t;
    }
}

TEST_F(Batch, SubtitlesAloneConvertOnlyTheFramesThatShowACue)
{
    Add(Grey("grey.mp4", 6));
    std::string srt = dir.file("grey.srt");
    // One cue, from 2 s to 3 s, on a 6-second grey clip.
    std::ofstream(srt) << "1\n00:00:02,000 --> 00:00:03,000\nHELLO\n\n";
    list.SetSubtitleFile(0, srt);
    renderer.Settings.SetIQNapisow(false);  // one second on screen
    renderer.Settings.SetNapisyCzas(1);
    // The settings above take effect only once NapisyCzasChange is called.
    renderer.NapisyCzasChange();
    RunBatch();
    ASSERT_TRUE(driver.Outcomes()[0].Completed) << driver.Outcomes()[0].Error;
    // Frame times are taken in whole seconds: the cue shows from 1.5 s to 3.5 s, 50 of 150 frames.
    EXPECT_GE(driver.Overlay().FrameCount(), 149);
    // 50 of the 150 frames fall in the 1.5–3.5 s span. The ±5 range allows for frames at its
    // edges.
    EXPECT_GE(driver.Overlay().ConvertedFrames(), 45);
    EXPECT_LE(driver.Overlay().ConvertedFrames(), 55);
    const std::string out = list.GetOneFile(0).Opcje.OutputFile;
    auto before = testsupport::ReadFrame(out, 1.0), during = testsupport::ReadFrame(out, 2.2),
         after = testsupport::ReadFrame(out, 5.0);
    ASSERT_EQ(during.width, 320);
    // Before and after the cue the picture stays grey. During it the lower half differs and the
    // upper part does not.
    EXPECT_LT(before.MaxDeviation(0, 120, 320, 120, 128, 128, 128), 8);
    EXPECT_GT(during.MaxDeviation(0, 120, 320, 120, 128, 128, 128), 100);  // the text is burnt in
    EXPECT_LT(during.MaxDeviation(0, 0, 320, 100, 128, 128, 128), 8);
    EXPECT_LT(after.MaxDeviation(0, 0, 320, 240, 128, 128, 128), 8);
}

TEST_F(Batch, NoPauseBetweenJobsWhenTheFrontEndAsksForNone)
{
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        Add(Clip(name));
    // With no pause, only the finished job's info step separates two jobs.
    front.pauseMs = 0;
    RunBatch();
    ASSERT_EQ(driver.Outcomes().size(), 3u);
    ASSERT_EQ(front.jobStarts.size(), 3u);
    ASSERT_EQ(front.jobEnds.size(), 3u);
    // Between jobs only the finished job's info step runs; a one-second pause would show as a gap of
    // more than a second. The limit leaves room for the slower sanitizer builds.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_LT(front.jobStarts[i] - front.jobEnds[i - 1], 0.8) << "before job " << i;
}

// A failed job in the middle of three: the batch goes on when the user says so (or "Always go on" is
// on), the failed job is marked with its reason and stays checked, the others are converted.
TEST_F(Batch, FailedJobInTheMiddleLeavesTheOthersConvertedWhenTheBatchGoesOn)
{
    struct Case {
        const char* name;
        // The table columns: the setting before the batch, the user's answer, the question's check
        // box, whether the third job ran, how many questions were asked, and the setting
        // afterwards.
        bool alwaysGoOnSetting;  // the setting before the batch
        TAfterFailure answer;    // the user's answer when asked
        bool alwaysGoOnChecked;  // the check box of the question
        bool lastConverted;      // the third job ran
        int questions;           // how often the user was asked
        bool alwaysGoOnAfter;    // the setting after the batch
    };
    const Case cases[] = {
        {"always go on", true, TAfterFailure::StopBatch, false, true, 0, true},
        {"asked, go on", false, TAfterFailure::GoOn, false, true, 1, false},
        {"asked, go on always", false, TAfterFailure::GoOn, true, true, 1, true},
        {"asked, stop", false, TAfterFailure::StopBatch, false, false, 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a fresh rig. The file names carry a case prefix because every case writes
        // into the fixture's one folder.
        BatchRig rig;
        const std::string prefix = "case" + std::to_string(n++) + "-";
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
            ASSERT_TRUE(rig.list.AddFile(Clip(prefix + name)));
        // Removing row 1's source after adding makes the middle job fail when it starts.
        fs::remove(rig.list.GetOneFile(1).FileName);  // the middle source is gone
        rig.front.pauseMs = 0;
        rig.settings.AlwaysGoOn = c.alwaysGoOnSetting;
        rig.front.afterFailure = c.answer;
        rig.front.alwaysGoOn = c.alwaysGoOnChecked;
        rig.RunBatch();

        EXPECT_EQ(rig.front.failureQuestions, c.questions);
        EXPECT_EQ(rig.settings.AlwaysGoOn, c.alwaysGoOnAfter);
        const TOneFile& first = rig.list.GetOneFile(0);
        const TOneFile& failed = rig.list.GetOneFile(1);
        const TOneFile& last = rig.list.GetOneFile(2);
        EXPECT_EQ(first.State, TJobState::Done);
        EXPECT_NEAR(testsupport::ProbeDuration(first.Opcje.OutputFile), 1.0, 0.15);
        EXPECT_EQ(failed.State, TJobState::Failed);
        EXPECT_FALSE(failed.Reason.empty());
        EXPECT_TRUE(rig.list.Row(1).Checked);
        EXPECT_NE(failed.Progress, 100);
        EXPECT_FALSE(fs::exists(failed.Opcje.OutputFile));
        // State texts sit in the list's Messages in TJobState order, starting at msgJobWaiting.
        // The row's tooltip carries the reason.
        EXPECT_EQ(rig.list.DrawRow(1).StateText, rig.list.Messages[msgJobWaiting + int(TJobState::Failed)]);
        EXPECT_EQ(rig.list.DrawRow(1).StateTip, failed.Reason);
        // A stopped batch leaves the third job Waiting and checked, with no output.
        EXPECT_EQ(last.State, c.lastConverted ? TJobState::Done : TJobState::Waiting);
        EXPECT_EQ(fs::exists(last.Opcje.OutputFile), c.lastConverted);
        EXPECT_EQ(rig.list.Row(2).Checked, !c.lastConverted);
        // Failures without a question are listed once, at the end.
        if (c.questions == 0) {
            ASSERT_EQ(rig.front.failureLists.size(), 1u);
            ASSERT_EQ(rig.front.failureLists[0].size(), 1u);
            EXPECT_EQ(rig.front.failureLists[0][0].Row, 1);
            EXPECT_EQ(rig.front.failureLists[0][0].Source, failed.FileName);
            EXPECT_EQ(rig.front.failureLists[0][0].Reason, failed.Reason);
            EXPECT_TRUE(rig.front.warnings.empty());
        } else {
            EXPECT_TRUE(rig.front.failureLists.empty());
        }
        EXPECT_FALSE(rig.list.BatchRunning);
    }
}

// Files written before the batch where its two jobs write: each answer, once for all or asked per job.
TEST_F(Batch, ExistingOutputIsReplacedOnlyWhenTheAnswerIsReplace)
{
    struct Case {
        const char* name;
        TExistingOutput answer;
        bool forAllTheRest;
    };
    const Case cases[] = {
        {"replace", TExistingOutput::Replace, false},
        {"keep both", TExistingOutput::KeepBoth, true},
        {"skip", TExistingOutput::Skip, false},
        {"skip all", TExistingOutput::Skip, true},
    };
    const std::string earlier = "an earlier output";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig rig;
        const std::string prefix = "case" + std::to_string(n++) + "-";
        std::vector<std::string> outputs;
        for (const char* name : {"a.mp4", "b.mp4"}) {
            ASSERT_TRUE(rig.list.AddFile(Clip(prefix + name)));
            outputs.push_back(rig.list.GetOneFile(rig.list.Count() - 1).Opcje.OutputFile);
            // Writes a small text file where each job would write, before the batch starts.
            std::ofstream(outputs.back()) << earlier;
        }
        // Worked out while the output still exists, for comparison with the name the driver
        // offers.
        const std::string freeName = KeepBothName(outputs[0]);
        rig.front.pauseMs = 0;
        rig.front.existingOutput = c.answer;
        rig.front.forAllTheRest = c.forAllTheRest;
        rig.RunBatch();

        // With forAllTheRest the first answer covers the second job, so the question comes only
        // once.
        EXPECT_EQ(rig.front.existingOutputs.size(), c.forAllTheRest ? 1u : 2u);
        EXPECT_EQ(rig.front.existingOutputs[0], outputs[0]);
        ASSERT_EQ(rig.driver.Outcomes().size(), 2u);
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            const TOneFile& job = rig.list.GetOneFile(row);
            const std::string& old = outputs[size_t(row)];
            std::ifstream in(old);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            switch (c.answer) {
            case TExistingOutput::Replace:
                EXPECT_EQ(job.Opcje.OutputFile, old);
                EXPECT_NEAR(testsupport::ProbeDuration(old), 1.0, 0.15);
                break;
            case TExistingOutput::KeepBoth: {
                EXPECT_EQ(content, earlier);
                // "a_(Movelta).mkv" gives "a_(Movelta_1).mkv".
                const std::string ext = fs::path(old).extension().string();
                // Removes the extension and the closing bracket before it, then appends "_1)" and
                // the extension again.
                const std::string kept = old.substr(0, old.size() - ext.size() - 1) + "_1)" + ext;
                EXPECT_EQ(job.Opcje.OutputFile, kept);
                EXPECT_NEAR(testsupport::ProbeDuration(kept), 1.0, 0.15);
                EXPECT_EQ(job.State, TJobState::Done);
                break;
            }
            case TExistingOutput::Skip:
                EXPECT_EQ(content, earlier);
                // A skipped job leaves the earlier file untouched, stays Waiting and checked, and
                // its outcome is marked Skipped.
                EXPECT_TRUE(rig.driver.Outcomes()[size_t(row)].Skipped);
                EXPECT_EQ(job.State, TJobState::Waiting);
                EXPECT_TRUE(rig.list.Row(row).Checked);
                break;
            }
        }
        // The question names the free name keeping both would give.
        EXPECT_EQ(rig.front.freeNames[0], freeName);
    }
}

// One job of the pair table: a target and the edits of the job.
struct PairJob {
    const char* name;
    const char* category;
    const char* profile;
    std::function<void(TOneFile&)> edit;
};

const std::vector<PairJob>& PairJobs()
{
    // A function-local static, built once on first use and shared by every call.
    static const std::vector<PairJob> jobs = {
        // Keeps the source's rate (25) and size.
        {"mkv", "Video", "Matroska Video", [](TOneFile&) {}},
        // A device preset with a rate (30000/1001) and size of its own.
        {"ipod", "IPod", "IPod 320x240 Video", [](TOneFile&) {}},
        {"ipod-trim", "IPod", "IPod 320x240 Video",
         [](TOneFile& j) {
             j.VideoEdit.Trim = 1;
             j.VideoEdit.TrimStart = 400;
             j.VideoEdit.TrimStop = 1400;
         }},
        {"mkv-crop", "Video", "Matroska Video",
         [](TOneFile& j) {
             j.VideoEdit.CropLeft = 10;
             j.VideoEdit.CropRight = 20;
             j.VideoEdit.CropTop = 8;
             j.VideoEdit.CropBottom = 12;
         }},
        // Rate and size from the edits, and the volume.
        {"avi-edited", "Video", "AVI+MP3 (MPEG4)",
         [](TOneFile& j) {
             j.VideoEdit.FrameSize = "320x240";
             j.VideoEdit.FrameRate = 7;  // 30
             j.AdjustVolume = 1;
             j.Volume = 100;
         }},
        {"mp4", "Video", "MP4", [](TOneFile&) {}},
    };
    return jobs;
}

const PairJob& FindPairJob(const std::string& name)
{
    for (const PairJob& job : PairJobs())
        if (name == job.name)
            return job;
    // An unknown name throws std::invalid_argument, which GoogleTest reports as a failure of the
    // running test.
    throw std::invalid_argument(name);
}

// What a job gave: the engine's filled options (without the file names) and the output's streams with
// the times of its pictures.
struct JobResult {
    std::string options;
    std::string output;
};

std::string OutputFacts(const std::string& file)
{
    // One CSV line per stream: codec, size, frame rate, sample rate, channels.
    const auto streams =
        testsupport::Run({"ffprobe", "-v", "error", "-show_entries",
                          "stream=codec_name,width,height,r_frame_rate,sample_rate,channels", "-of", "csv=p=0", file});
    const auto pictures = testsupport::Run(
        {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time", "-of", "csv=p=0", file});
    // The packet times of the pictures follow the stream lines, so differences in timing or
    // trimming show up.
    return streams.out + "pictures at:\n" + pictures.out;
}

// Runs the named jobs in one batch, each on its own copy of a 25 fps clip; the results in list order.
std::vector<JobResult> RunJobs(const std::vector<std::string>& names, const fs::path& folder)
{
    BatchRig rig;
    rig.front.pauseMs = 0;
    std::vector<JobResult> results;
    // Runs before each job's engine starts and records its options. Input and output names are
    // removed because every run uses freshly named files.
    rig.driver.BeforeEngineStarts = [&](const TAVConverter& engine, const TOverlayJob&) {
        nlohmann::json options = EngineOptionsJson(engine);
        options.erase("input_files");
        options.erase("output_files");
        // Keys of an nlohmann::json object are kept sorted by default. The dump text therefore
        // depends only on the values and compares reliably between runs.
        results.push_back({options.dump(1), {}});
        return true;
    };
    testsupport::ClipShape clip;
    clip.seconds = 2;
    clip.width = 160;
    clip.height = 120;
    clip.rate = "25";
    // Shared by all calls, so each source gets a new name in the shared folder, such as
    // "mkv-1.mp4" and then "mkv-2.mp4".
    static int copies = 0;
    for (const std::string& name : names) {
        const std::string source = (folder / (name + "-" + std::to_string(++copies) + ".mp4")).string();
        EXPECT_TRUE(testsupport::MakeClip(source, clip));
        EXPECT_TRUE(rig.list.AddFile(source)) << source;
        const int row = rig.list.Count() - 1;
        const PairJob& job = FindPairJob(name);
        rig.list.ChooseOutput(row, job.category, job.profile);
        // The edits are made after ChooseOutput, so they apply on top of the chosen target.
        job.edit(rig.list.GetOneFile(row));
    }
    rig.RunBatch();
    // Exactly one capture per job shows that the hook ran for every job of the batch.
    EXPECT_EQ(results.size(), names.size());
    for (size_t row = 0; row < results.size(); ++row) {
        const TOneFile& job = rig.list.GetOneFile(int(row));
        EXPECT_EQ(job.State, TJobState::Done) << names[row] << ": " << job.Reason;
        results[row].output = OutputFacts(job.Opcje.OutputFile);
    }
    return results;
}

TEST_F(Batch, EachJobOfABatchGivesWhatItGivesAlone)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"ipod", "mkv"}, {"ipod-trim", "mkv-crop"}, {"avi-edited", "mp4"}, {"ipod", "avi-edited"}};
    std::map<std::string, JobResult> alone;
    // First every job of the table on its own, each in a batch of one.
    for (const PairJob& job : PairJobs())
        alone[job.name] = RunJobs({job.name}, dir.path()).at(0);
    // mkv and ipod must give different results, otherwise equal texts below would prove nothing.
    // mkv keeps the source's 25 fps.
    EXPECT_NE(alone["mkv"].output, alone["ipod"].output);
    EXPECT_NE(alone["mkv"].output.find("25/1"), std::string::npos) << alone["mkv"].output;

    for (const auto& [x, y] : pairs) {
        SCOPED_TRACE(std::string(x) + " and " + y);
        // Both orders in one batch: x after nothing, y after x, x after y.
        const std::vector<JobResult> batch = RunJobs({x, y, x}, dir.path());
        ASSERT_EQ(batch.size(), 3u);
        const std::pair<const char*, const JobResult*> runs[] = {{x, &batch[0]}, {y, &batch[1]}, {x, &batch[2]}};
        for (const auto& [name, result] : runs) {
            EXPECT_EQ(result->options, alone[name].options) << name;
            EXPECT_EQ(result->output, alone[name].output) << name;
        }
    }
}

}  // namespace
