// SPDX-License-Identifier: GPL-3.0-or-later
// Filling the engine for a job, and the input graph of a join with re-encoding.
#include "engine/AVConverter.h"
#include "batch/JobEngineFill.h"
#include "jobs/JobRecord.h"
#include "batch/JoinGraph.h"
#include "jobs/OutputNaming.h"
#include "jobs/OutputChoice.h"
#include "profiles/AVProfile.h"
#include "profiles/ExtraTargets.h"
#include "profiles/ProfileCatalogue.h"
#include "jobs/EditForms.h"
#include "jobs/EditSave.h"

#include "TestSupport.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

namespace {

// A job as adding a 720x576 video file with one stereo AAC stream leaves it, converting to convertTo.
TOneFile MakeJob(const TAVProfileList& catalogue, const std::string& convertTo = "Video-Matroska Video")
{
    TOneFile job;
    job.FileName = "/media/in.avi";
    job.ConvertTo = convertTo;
    job.Opcje.OutputFile = "/media/out.mkv";
    // The result of FindConvertToProfile is dereferenced with no check, so convertTo must name an
    // entry of the catalogue; MakeWorkingProfile then gives the job its own working profile that
    // later fills can change.
    job.Opcje.Profile = MakeWorkingProfile(*FindConvertToProfile(catalogue, convertTo));
    job.Source.VideoCount = 1;
    job.Source.Video[0].Width = 720;
    job.Source.Video[0].Height = 576;
    job.Source.AudioCount = 1;
    job.Source.Audio[0].Channels = 2;
    job.Source.Audio[0].CodecID = 86018;
    // Duration is in milliseconds: 10000 is a 10 s clip, just as the constant-quality test sets
    // 2000 for a 2 s clip.
    job.Duration = 10000;
    return job;
}

// Each test gets a fresh catalogue and engine. Tests that fill the same engine twice use this to
// check that nothing of the earlier job is left in the options.
class EngineFill : public ::testing::Test {
protected:
    // The catalogue is loaded before any test body runs, so MakeJob can find its target by name.
    EngineFill() { LoadProfileCatalogue(catalogue); }
    TAVProfileList catalogue;
    TAVConverter engine;
    // Shortcut to the engine's options, which FillEngineForJob writes and the checks read back.
    TAVConvertOptions& o() { return engine.ConvertOptions(); }
};

// One case has a test name, an edit applied to the job's VideoEdit, and the filter text expected
// for the 720x576 source.
struct FilterCase {
    const char* name;
    std::function<void(TVideoEdit&)> edit;
    const char* filters;
};

class VideoFilterText : public ::testing::TestWithParam<FilterCase> {};

TEST_P(VideoFilterText, FromTheJobsEdits)
{
    TAVProfileList catalogue;
    LoadProfileCatalogue(catalogue);
    TOneFile job = MakeJob(catalogue);
    GetParam().edit(job.VideoEdit);
    // The text is built from the source size in MakeJob and the edits alone, with no engine
    // involved.
    EXPECT_EQ(JobVideoFilters(job), GetParam().filters);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, VideoFilterText,
    ::testing::Values(FilterCase{"None", [](TVideoEdit&) {}, ""},
                      FilterCase{"CropLeftRight",
                                 [](TVideoEdit& e) {
                                     // Crop width is 720 - 10 - 20 = 690 and the height stays 576,
                                     // so the x offset is CropLeft (10) and the y offset is 0.
                                     e.CropLeft = 10;
                                     e.CropRight = 20;
                                 },
                                 "crop=690:576:10:0"},
                      FilterCase{"CropTopBottom",
                                 [](TVideoEdit& e) {
                                     // Crop height is 576 - 8 - 16 = 552 and the y offset is
                                     // CropTop (8), so the text is crop=720:552:0:8.
                                     e.CropTop = 8;
                                     e.CropBottom = 16;
                                 },
                                 "crop=720:552:0:8"},
                      FilterCase{"Rotate90", [](TVideoEdit& e) { e.Rotation = 90; }, "rotate=1.57"},
                      FilterCase{"RotateNegative", [](TVideoEdit& e) { e.Rotation = -45; }, "rotate=-0.79"},
                      FilterCase{"AllInOrder",
                                 [](TVideoEdit& e) {
                                     e.CropLeft = 2;
                                     // The expected text puts crop first, then vflip before hflip,
                                     // then rotate, whatever order the fields are set in.
                                     e.HFlip = 1;
                                     e.VFlip = 1;
                                     // The angle is given in radians rounded to two places: 180
                                     // gives 3.14, 90 gives 1.57 and -45 gives -0.79.
                                     e.Rotation = 180;
                                 },
                                 "crop=718:576:2:0,vflip,hflip,rotate=3.14"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineFill, InputOutputProfileAndDefaults)
{
    TOneFile job = MakeJob(catalogue);
    job.VideoEdit.CropLeft = 10;
    job.VideoEdit.CropRight = 20;
    job.Opcje.Profile->SampleRate = 0;  // the source's rate: the engine gets 44100
    // A codec name and an input format are set before the fill as an earlier job would leave them.
    // The checks below expect the input formats to be emptied.
    o().AudioOptions().AudioCodecName = "left over";
    o().InputFormats.Add("lavfi");
    FillEngineForJob(engine, job);
    EXPECT_EQ(engine.InputFiles, TStringList({"/media/in.avi"}));
    EXPECT_EQ(engine.OutputFiles, TStringList({"/media/out.mkv"}));
    EXPECT_TRUE(o().InputFormats.Empty());
    EXPECT_EQ(o().FilterOptions().VideoFilters, "crop=690:576:10:0");
    // The filter text is written back into the job's options as well as the engine's filter
    // options.
    EXPECT_EQ(job.Opcje.VideoFilters, "crop=690:576:10:0");
    // The video bit rate follows the source width times 2000: 720 * 2000 = 1,440,000.
    EXPECT_EQ(o().VideoOptions().Bitrate, 720 * 2000);
    EXPECT_EQ(o().AudioOptions().Bitrate, 128000);
    EXPECT_EQ(o().AudioOptions().AudioSampleRate, 44100);
    // Without trim the recording time is the largest int64, so the output is not cut short.
    EXPECT_EQ(o().RecordingTime, kAVMaxInt64);
    // With a single audio stream no explicit maps are written.
    EXPECT_TRUE(o().StreamMaps.Empty());
    // None of the profile's choices may appear as a raw output-options line; they must reach the
    // engine only through the typed options checked above.
    for (const std::string& line : o().OutputOptions)
        for (const char* choice :
             {"SampleRate=", "AudioChannels=", "AudioBitRate=", "VideoFrameSize=", "VideoEncoder="})
            EXPECT_EQ(line.find(choice), std::string::npos) << line;
}

// Constant quality chosen in the video form reaches the encoder in place of a bit rate: for every
// encoder with a quality scale, a higher value on it gives a smaller file of the same clip; switched
// off, the batch's bit rate is back.
TEST(ConstantQualityJob, HigherValueGivesASmallerFile)
{
    TAVProfileList offered;
    LoadOfferedTargets(offered);
    testsupport::TempDir dir;
    const std::string clip = dir.file("clip.mkv");
    // A 2 s, 96x64, 25 fps picture with a sine tone, stored as ffv1 and flac, so every encoder
    // starts from the same lossless clip.
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2",
                                     "-c:v", "ffv1", "-c:a", "flac", clip}));
    for (const char* target :
         {"Video-MP4", "Efficient video-MP4 H.265/HEVC", "Efficient video-MKV AV1", "Efficient video-WebM VP9"}) {
        SCOPED_TRACE(target);
        // A pass whose output has no video stream records -1, which fails the size checks at the
        // end.
        int64_t sizes[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            TOneFile job = MakeJob(offered, target);
            job.FileName = clip;
            job.Source.Video[0].Width = 96;
            job.Source.Video[0].Height = 64;
            job.Duration = 2000;
            // Each pass writes to its own file, named out0 or out1 with the target's extension, so
            // both sizes can be compared.
            job.Opcje.OutputFile = dir.file("out" + std::to_string(pass) + job.Opcje.Profile->Extension());
            TVideoForm form = WczytajDoFormy(job).Video;
            const TQualityScale scale = QualityScaleOf(job.Opcje.Profile->VideoEncoder);
            ASSERT_TRUE(scale.Exists());
            form.ConstantQuality = true;
            // Pass 0 takes a value ten steps in from the best end of the scale and pass 1 ten
            // steps in from the smallest-file end. The size check at the end expects pass 1 to
            // give the smaller file.
            form.Quality = pass == 0 ? scale.Best + 10 : scale.Smallest - 10;
            ASSERT_TRUE(SaveVideoEdit(job, form, 25).Saved);
            // Loading the saved job back into a form must give the same quality value, proving the
            // save round-trips.
            EXPECT_EQ(WczytajDoFormy(job).Video.Quality, form.Quality);
            TAVConverter engine;
            FillEngineForJob(engine, job);
            // With constant quality the bit rate is 0, and the quality goes to the encoder as a
            // "crf" output option in decimal text.
            EXPECT_EQ(engine.ConvertOptions().VideoOptions().Bitrate, 0);
            EXPECT_EQ(engine.ConvertOptions().OutputOptions.Value("crf"), std::to_string(form.Quality));
            engine.ConvertSync();
            // The file size is read only after ffprobe confirms that the first video stream
            // exists.
            sizes[pass] = testsupport::ProbeEntry(job.Opcje.OutputFile, "stream=codec_type", "v:0") == "video"
                              ? int64_t(std::filesystem::file_size(job.Opcje.OutputFile))
                              : -1;

            // The same job is saved again with constant quality off and filled into the same
            // engine. The bit rate must come back as 96 * 2000 = 192,000.
            form.ConstantQuality = false;
            ASSERT_TRUE(SaveVideoEdit(job, form, 25).Saved);
            EXPECT_FALSE(WczytajDoFormy(job).Video.ConstantQuality);
            FillEngineForJob(engine, job);
            EXPECT_EQ(engine.ConvertOptions().VideoOptions().Bitrate, 96 * 2000);
        }
        EXPECT_GT(sizes[1], 0);
        EXPECT_LT(sizes[1], sizes[0]);
    }
}

TEST_F(EngineFill, FrameSizeRateAspectAndTheLargeSourceRule)
{
    TOneFile job = MakeJob(catalogue);
    job.VideoEdit.FrameSize = "640x360 - 16:9";
    job.VideoEdit.FrameRate = 5;    // "25"
    job.VideoEdit.AspectRatio = 2;  // "16:9"
    FillEngineForJob(engine, job);
    EXPECT_EQ(job.Opcje.Profile->FrameWidth, 640);
    EXPECT_EQ(job.Opcje.Profile->FrameHeight, 360);
    // The edit's rate index 5 selects the 25 fps entry, as the comment above notes.
    EXPECT_EQ(job.Opcje.Profile->FrameRate, TCustomFrameRate::r25);
    // The aspect edit reaches the engine as a float ratio, 16/9 ≈ 1.778.
    EXPECT_FLOAT_EQ(o().VideoOptions().FrameAspectRatio, 16.0f / 9.0f);

    // "Auto" keeps the target's own rate.
    TOneFile ntsc = MakeJob(catalogue, "Video-DVD MPEG2 PS(NTSC)");
    // The NTSC DVD target carries a fixed rate of its own; the job's FrameRate edit is left at its
    // default, which must not replace that rate.
    const TCustomFrameRate targetRate = ntsc.Opcje.Profile->FrameRate;
    ASSERT_NE(targetRate, TCustomFrameRate::rOriginal);
    FillEngineForJob(engine, ntsc);
    EXPECT_EQ(ntsc.Opcje.Profile->FrameRate, targetRate);

    TOneFile big = MakeJob(catalogue);
    // A 2560x1440 source is above the kept limit and comes down to 1280x720, keeping 16:9.
    big.Source.Video[0].Width = 2560;
    big.Source.Video[0].Height = 1440;
    FillEngineForJob(engine, big);
    EXPECT_EQ(o().VideoOptions().FrameWidth, 1280);
    EXPECT_EQ(o().VideoOptions().FrameHeight, 720);
    EXPECT_EQ(big.Opcje.Profile->FrameWidth, 0);  // the target still keeps the source's size
    // The 16:9 aspect set by the first job on this engine must be reset to 0 for a job without an
    // aspect edit.
    EXPECT_EQ(o().VideoOptions().FrameAspectRatio, 0.0f);
}

TEST(KeptSize, LargePicturesComeDownWithTheirAspectAndSidesAreEven)
{
    const struct {
        int width, height, keptWidth, keptHeight;
    } cases[] = {
        {720, 576, 720, 576},
        {1920, 1080, 1920, 1080},
        {1080, 1920, 1080, 1920},
        {853, 479, 852, 478},
        {3840, 2160, 1280, 720},
        {2160, 3840, 720, 1280},
        {2048, 1536, 1280, 960},
        {4096, 2160, 1280, 674},
        {1, 1, 2, 2},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The cases show the rule. Sizes up to 1920x1080 in either orientation are kept. 4096x2160
        // comes down to width 1280 and height 2160 * 1280 / 4096 = 675, made even as 674. Odd
        // 853x479 becomes 852x478, 1x1 goes up to 2x2, and 0x0 stays 0x0.
        TFrameSize kept = KeptFrameSize(c.width, c.height);
        EXPECT_EQ(kept.Width, c.keptWidth) << c.width << "x" << c.height;
        EXPECT_EQ(kept.Height, c.keptHeight) << c.width << "x" << c.height;
    }
}

struct SizeCase {
    const char* name;
    const char* convertTo;
    int width, height, rotation;  // the source
    std::function<void(TVideoEdit&)> edit;
    int expectedWidth, expectedHeight;  // the engine's frame size
};

// Lets gtest print a case by its name, since the std::function member has no printer of its own.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the fixture's fresh engine and catalogue with one size case per instance.
class FrameSizeRule : public EngineFill, public ::testing::WithParamInterface<SizeCase> {};

// Filled after a 320x240 preset job on the same engine: nothing of that job's size is left over.
TEST_P(FrameSizeRule, FromTheTargetTheEditsOrTheUprightPicture)
{
    const SizeCase& c = GetParam();
    TOneFile before = MakeJob(catalogue, "IPod-IPod 320x240 Video");
    // The preset job fills 320x240 into the same engine first, so each case shows that the later
    // job resets the size.
    FillEngineForJob(engine, before);
    ASSERT_EQ(o().VideoOptions().FrameWidth, 320);

    TOneFile job = MakeJob(catalogue, c.convertTo);
    job.Source.Video[0].Width = c.width;
    job.Source.Video[0].Height = c.height;
    job.Source.Video[0].Rotation = c.rotation;
    c.edit(job.VideoEdit);
    FillEngineForJob(engine, job);
    EXPECT_EQ(o().VideoOptions().FrameWidth, c.expectedWidth);
    EXPECT_EQ(o().VideoOptions().FrameHeight, c.expectedHeight);
}

// Edit for cases that keep the job's VideoEdit as MakeJob left it.
const auto kNoEdit = [](TVideoEdit&) {};

INSTANTIATE_TEST_SUITE_P(
    Targets, FrameSizeRule,
    ::testing::Values(SizeCase{"KeepsTheSourceSize", "Video-Matroska Video", 720, 576, 0, kNoEdit, 720, 576},
                      SizeCase{"OddSizeMadeEven", "Video-MP4", 853, 479, 0, kNoEdit, 852, 478},
                      SizeCase{"UhdComesDown", "Video-MP4", 3840, 2160, 0, kNoEdit, 1280, 720},
                      SizeCase{"PresetWinsOverUhd", "IPhone-IPhone H264 Video", 3840, 2160, 0, kNoEdit, 480, 320},
                      SizeCase{"PresetWinsOverPhone", "IPod-IPod 320x240 Video", 1920, 1080, 90, kNoEdit, 320, 240},
                      SizeCase{"EditedSizeWins", "Video-MP4", 3840, 2160, 0,
                               [](TVideoEdit& e) { e.FrameSize = "640x360 - 16:9"; }, 640, 360},
                      SizeCase{"PhoneVideoUpright", "Video-MP4", 1920, 1080, 90, kNoEdit, 1080, 1920},
                      SizeCase{"PortraitUhdComesDown", "Video-MP4", 3840, 2160, 270, kNoEdit, 720, 1280},
                      SizeCase{"CropOfTheUprightPicture", "Video-MP4", 1920, 1080, 90,
                               [](TVideoEdit& e) {
                                   e.CropLeft = 40;
                                   // The 1920x1080 source rotated by 90 is 1080x1920 upright.
                                   // Cropping 40 from the left gives 1040, and 921 from the bottom
                                   // leaves 999, made even as 998.
                                   e.CropBottom = 921;
                               },
                               1040, 998}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineFill, CropOfAPhoneVideoIsMeasuredOnTheUprightPicture)
{
    TOneFile job = MakeJob(catalogue);
    job.Source.Video[0].Width = 1920;
    job.Source.Video[0].Height = 1080;
    job.Source.Video[0].Rotation = 90;
    job.VideoEdit.CropLeft = 10;
    job.VideoEdit.CropTop = 20;
    // Upright the picture is 1080x1920: width 1080 - 10 = 1070, height 1920 - 20 = 1900, offsets
    // 10:20.
    EXPECT_EQ(JobVideoFilters(job), "crop=1070:1900:10:20");
}

TEST(PlayerPixelFormat, EightBitFourTwoZeroWhereTheTargetsPlayersNeedIt)
{
    TAVProfileList catalogue;
    LoadProfileCatalogue(catalogue);
    const struct {
        const char* convertTo;
        int pixelFormat;
    } cases[] = {
        {"Video-MP4", kPixelFormatYuv420p},
        {"Video-Matroska Video", kPixelFormatYuv420p},
        {"IPhone-IPhone H264 Video", kPixelFormatYuv420p},
        {"IPad-IPad H264 Hiqh Quality Auto", kPixelFormatYuv420p},
        {"Video-AVI+MP3 (MPEG4)", kPixelFormatYuv420p},
        {"Video-DVD MPEG TS(PAL)", kPixelFormatYuv420p},
        {"Video-WEBM(640x480)", -1},  // VP8 may keep transparency
    };
    TAVConvertOptions o;
    // Value written before any profile is applied; the WebM case expects -1, so ApplyProfile must
    // overwrite it rather than keep it.
    o.VideoOptions().FramePixFormat = 4;  // left by an earlier DV50 job
    for (const auto& c : cases) {
        // The same options object is reused, so each case also checks that the previous case's
        // format does not survive.
        auto profile = MakeWorkingProfile(*FindConvertToProfile(catalogue, c.convertTo));
        profile->ApplyProfile(o);
        EXPECT_EQ(o.VideoOptions().FramePixFormat, c.pixelFormat) << c.convertTo;
    }
}

TEST_F(EngineFill, VolumeTrimAndStreamMaps)
{
    TOneFile job = MakeJob(catalogue);
    job.AdjustVolume = 1;
    job.Volume = 128;
    job.VideoEdit.Trim = 1;
    job.VideoEdit.TrimStart = 1500;
    job.VideoEdit.TrimStop = 4000;
    job.Source.AudioCount = 2;
    job.AudioStream = 1;
    FillEngineForJob(engine, job);
    // With AdjustVolume set, a Volume of 128 gives the filter volume=0.5.
    EXPECT_EQ(o().FilterOptions().AudioFilters, "volume=0.5");
    EXPECT_EQ(o().StartTime, 1500000);
    // StartTime is the trim start in microseconds (1500 ms → 1,500,000). RecordingTime is the
    // trimmed length, (4000 - 1500) * 1000 = 2,500,000, not the stop point.
    EXPECT_EQ(o().RecordingTime, 2500000);
    // With one video stream first, the second audio stream (AudioStream 1) is input stream 2. The
    // map therefore lists 0:0 for the picture and 0:2 for the sound.
    EXPECT_EQ(o().StreamMaps, TStringList({"0:0", "0:2"}));

    // The next job without trim starts at its beginning again.
    TOneFile next = MakeJob(catalogue);
    // A fresh job on the same engine must bring the start, the length limit and the audio filter
    // back to their untrimmed values.
    FillEngineForJob(engine, next);
    EXPECT_EQ(o().StartTime, 0);
    EXPECT_EQ(o().RecordingTime, kAVMaxInt64);
    EXPECT_TRUE(o().FilterOptions().AudioFilters.empty());
}

TEST_F(EngineFill, SoundOnlyTargetsAndDisabledPicture)
{
    TOneFile job = MakeJob(catalogue, "Audio-MP3 Audio");
    job.Source.AudioCount = 2;
    job.AudioStream = 1;
    FillEngineForJob(engine, job);
    // A sound-only target switches the picture off and maps only the chosen audio stream, here
    // 0:2.
    EXPECT_TRUE(o().VideoOptions().VideoDisable);
    EXPECT_EQ(o().StreamMaps, TStringList({"0:2"}));

    TOneFile noPicture = MakeJob(catalogue);
    // The job's own disabled flags switch off both kinds of stream even on a video target.
    noPicture.Opcje.VideoDisabled = 1;
    noPicture.Opcje.AudioDisabled = 1;
    FillEngineForJob(engine, noPicture);
    EXPECT_TRUE(o().VideoOptions().VideoDisable);
    EXPECT_TRUE(o().AudioOptions().AudioDisable);
}

struct ChannelCase {
    const char* convertTo;
    int sourceChannels;
    int expected;
};

class ChannelRule : public EngineFill, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelRule, FollowsTheProfileListAndTheSource)
{
    TOneFile job = MakeJob(catalogue, GetParam().convertTo);
    job.Source.Audio[0].Channels = GetParam().sourceChannels;
    FillEngineForJob(engine, job);
    EXPECT_EQ(o().AudioOptions().AudioChannels, GetParam().expected);
}

// Source counts 1 to 3 are kept, 4 is raised to 6, and 6 gives 0 on this target.
INSTANTIATE_TEST_SUITE_P(Channels, ChannelRule,
                         ::testing::Values(ChannelCase{"Video-Matroska Video", 1, 1},
                                           ChannelCase{"Video-Matroska Video", 2, 2},
                                           ChannelCase{"Video-Matroska Video", 3, 3},
                                           ChannelCase{"Video-Matroska Video", 4, 6},
                                           ChannelCase{"Video-Matroska Video", 6, 0}));

TEST(ExtractFormat, TheNameChoosesAContainerThatHoldsTheSound)
{
    struct Case {
        AVCodecID codec;
        const char* output;
        const char* format;  // "" refused: that kind of file cannot hold the sound
    };
    const Case cases[] = {
        {AV_CODEC_ID_AAC, "x.aac", "adts"},   {AV_CODEC_ID_AAC, "x.m4a", "ipod"},
        {AV_CODEC_ID_AAC, "x.mp3", ""},       {AV_CODEC_ID_MP3, "x.mp3", "mp3"},
        {AV_CODEC_ID_AC3, "x.ac3", "ac3"},    {AV_CODEC_ID_OPUS, "x.opus", "opus"},
        {AV_CODEC_ID_OPUS, "x.OGG", "ogg"},   {AV_CODEC_ID_FLAC, "x.flac", "flac"},
        {AV_CODEC_ID_WMAV2, "x.wma", "asf"},  {AV_CODEC_ID_PCM_S16LE, "x.wav", "wav"},
        {AV_CODEC_ID_PCM_S16BE, "x.wav", ""}, {AV_CODEC_ID_PCM_S16BE, "x.mka", "matroska"},
        {AV_CODEC_ID_AMR_NB, "x.amr", "amr"}, {AV_CODEC_ID_MP3, "x.xyz", ""},
        {AV_CODEC_ID_VORBIS, "x.ogg", "ogg"}, {AV_CODEC_ID_MP3, "x", ""},
    };
    // The extension is matched without regard to case (x.OGG gives ogg). An unknown extension, no
    // extension, or a container that cannot hold the codec (big-endian PCM in wav, AAC in mp3)
    // gives "".
    for (const Case& c : cases)
        EXPECT_EQ(ExtractOutputFormat(c.codec, c.output), c.format) << avcodec_get_name(c.codec) << " " << c.output;
    // The name an extraction gets by default always has a container for its sound.
    for (AVCodecID codec :
         {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3, AV_CODEC_ID_OPUS, AV_CODEC_ID_VORBIS, AV_CODEC_ID_FLAC,
          AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_PCM_U8, AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE,
          AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_AMR_WB, AV_CODEC_ID_COOK,
          AV_CODEC_ID_DTS, AV_CODEC_ID_EAC3, AV_CODEC_ID_ALAC})
        EXPECT_NE(ExtractOutputFormat(codec, "x" + ExtractExtension(codec)), "") << avcodec_get_name(codec);
}

// Every part has picture and sound and a length of 1000 ms; tests change single fields afterwards.
std::vector<TJoinPart> Parts(std::initializer_list<const char*> files)
{
    std::vector<TJoinPart> parts;
    for (const char* file : files)
        parts.push_back({file, true, true, 1000});
    return parts;
}

TEST(JoinGraph, TextForThreeFilesWithSoundAndPicture)
{
    // The arguments are the parts, the picture and sound flags, and the frame size that every
    // picture is scaled to.
    std::string g = JoinGraphText(Parts({"/a.avi", "/b.avi", "/c.avi"}), true, true, 640, 480);
    // rfind with position 0 is a starts-with check: the first file's picture chain and sound
    // source open the graph.
    EXPECT_EQ(g.rfind("movie=/a.avi, scale=640:480,setdar='16:9' [v1] ;amovie=/a.avi [a1] ;", 0), 0u) << g;
    const std::string tail = "[v1] [v2] [v3] concat=n=3 [out0] ; [a1] [a2] [a3] concat=n=3:v=0:a=1 [out1]";
    ASSERT_GE(g.size(), tail.size());
    // The graph ends with one concat per kind: the picture labels go to out0, and the sound labels
    // to out1 with v=0:a=1.
    EXPECT_EQ(g.substr(g.size() - tail.size()), tail);
    // Without picture only amovie sources are built, and the sound concat takes the first output
    // label, out0.
    EXPECT_EQ(JoinGraphText(Parts({"/a.mp3", "/b.mp3"}), false, true, 0, 0),
              "amovie=/a.mp3 [a1] ;amovie=/b.mp3 [a2] ;[a1] [a2] concat=n=2:v=0:a=1 [out0]");
}

TEST(JoinGraph, PhoneVideosAreTurnedUprightBeforeScaling)
{
    const struct {
        int rotation;
        const char* chain;
    } cases[] = {
        {0, "movie=/p.mp4, scale=320:240,"},
        {90, "movie=/p.mp4, transpose=clock,scale=320:240,"},
        {180, "movie=/p.mp4, hflip,vflip,scale=320:240,"},
        {270, "movie=/p.mp4, transpose=cclock,scale=320:240,"},
    };
    for (const auto& c : cases) {
        std::vector<TJoinPart> parts = Parts({"/p.mp4"});
        parts[0].Rotation = c.rotation;
        // The turn comes before the scale: 90 gives transpose=clock, 270 gives transpose=cclock,
        // and 180 gives hflip,vflip. The scale then acts on the upright picture.
        std::string g = JoinGraphText(parts, true, false, 320, 240);
        EXPECT_EQ(g.rfind(c.chain, 0), 0u) << g;
    }
}

TEST(JoinGraph, FileWithoutSoundGetsSilenceOfItsLength)
{
    std::vector<TJoinPart> parts = Parts({"/a.mp4", "/quiet.mkv"});
    parts[1].HasAudio = false;
    parts[1].DurationMs = 61505;
    // The silent file's sound label is filled by anullsrc whose length is 61505 ms written as
    // seconds with three decimals, 61.505.
    EXPECT_EQ(JoinGraphText(parts, true, true, 320, 240),
              "movie=/a.mp4, scale=320:240,setdar='16:9' [v1] ;amovie=/a.mp4 [a1] ;"
              "movie=/quiet.mkv, scale=320:240,setdar='16:9' [v2] ;anullsrc=d=61.505 [a2] ;"
              "[v1] [v2] concat=n=2 [out0] ; [a1] [a2] concat=n=2:v=0:a=1 [out1]");
}

TEST(JoinGraph, RefusalNamesTheFileAndWhy)
{
    testsupport::TempDir dir;
    // Writes one byte so the file exists on disk; gone.mp4 is never written, which gives the "not
    // there" case.
    auto file = [&](const char* name) {
        std::ofstream(dir.file(name)) << "x";
        return dir.file(name);
    };
    const std::string a = file("a.mp4"), b = file("b.mp4");
    struct Case {
        const char* what;
        TJoinPart second;
        bool withVideo, withAudio;
        std::string file, why;  // empty file: no refusal
    };
    const Case cases[] = {
        {"all fine", {b, true, true, 1000}, true, true, "", ""},
        {"silent clip with a length", {b, true, false, 1000}, true, true, "", ""},
        {"sound-only file in a video join", {b, false, true, 1000}, true, true, b, "has no picture"},
        {"sound-only file in a sound join", {b, false, true, 1000}, false, true, "", ""},
        {"silent clip of unknown length", {b, true, false, 0}, true, true, b, "length is not known"},
        {"nothing in it", {b, false, false, 1000}, false, true, b, "neither picture nor sound"},
        {"file gone", {dir.file("gone.mp4"), true, true, 1000}, true, true, dir.file("gone.mp4"), "not there"},
        {"no sound for a sound target", {b, true, false, 1000}, false, false, a, "none of the files has sound"},
    };
    for (const Case& c : cases) {
        // Each case pairs the first file, which is always acceptable, with the case's second part.
        // The result is "" when the join may go ahead; otherwise it holds the quoted file name and
        // the reason.
        std::string refusal = JoinRefusal({{a, true, true, 1000}, c.second}, c.withVideo, c.withAudio);
        if (c.file.empty()) {
            EXPECT_EQ(refusal, "") << c.what;
            continue;
        }
        EXPECT_NE(refusal.find("\"" + c.file + "\""), std::string::npos) << c.what << ": " << refusal;
        EXPECT_NE(refusal.find(c.why), std::string::npos) << c.what << ": " << refusal;
    }
}

// Reads a name back the way FFmpeg does: the graph parser's token, then the filter's first option value.
std::string ReadBack(const std::string& graphText, std::string* key)
{
    const char* p = graphText.c_str();
    // av_get_token reads up to the first unquoted graph separator, undoing quotes and escapes the
    // way the graph parser does. It returns an allocated string, freed below.
    char* level2 = av_get_token(&p, "[],;");
    const char* q = level2;
    char* k = nullptr;
    char* v = nullptr;
    std::string value;
    // With the implicit-key flag, a token holding no "=" yields a null key and the whole token as
    // the value. A return of 0 means an option was read.
    if (av_opt_get_key_value(&q, "=", ":", AV_OPT_FLAG_IMPLICIT_KEY, &k, &v) == 0) {
        value = v;
        *key = k ? k : "";
        // Any text left after the first option means the name was split; it is appended so the
        // comparison fails and shows the rest.
        if (*q)
            value += "<rest:" + std::string(q) + ">";
    }
    // All three strings were allocated by libavutil and must be freed with av_free; k and v may
    // still be null here.
    av_free(k);
    av_free(v);
    av_free(level2);
    return value;
}

TEST(JoinGraph, EveryFileNameReadsBackAsItself)
{
    // The names carry every graph separator, quotes, backslashes, "=", leading and trailing
    // spaces, a tab and non-ASCII letters.
    for (std::string name : {"/My [1], a.avi", "/x;y.avi", "/x:y.avi", "/it's.avi", "/back\\slash.avi", "/a=b.avi",
                             "/ lead and trail .avi ", "/all [],;:'\\= .avi", "/tab\there.avi", "/żółw.avi"}) {
        std::string key = "unset";
        // Appending ", scale=1:1" checks that the quoted name stops exactly where the next filter
        // begins.
        EXPECT_EQ(ReadBack(FilterGraphFileName(name) + ", scale=1:1", &key), name);
        // An empty key shows the name was read as the implicit first value and was not split at an
        // "=" inside it.
        EXPECT_EQ(key, "") << name;
    }
}

}  // namespace
