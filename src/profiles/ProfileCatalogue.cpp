// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/ProfileCatalogue.h"

#include <initializer_list>
#include <memory>

namespace {

using A = TCustomAudioEncoder;
using V = TCustomVideoEncoder;
using F = TCustomAVFormat;
using R = TCustomFrameRate;
using C = TCustomAudioChannels;
using AR = TAVAspectRatio;

// Chooses the class MakeProfile builds for a row. The first six kinds each map to one fixed
// profile class and read nothing from the row's audio, format, video, aspect or option fields.
// Audio fills the audio part, the format and the options. Video fills all of them.
enum class Kind { SVcd, Dv50, Dvd, Image, Dv, Vcd, Audio, Video };

// Audio settings of a row, copied unchanged into the profile by FillAudio for the Audio and Video
// kinds. kbps is a double because rows need fractional rates, such as the 7.4 of the pf3gp row.
struct AudioPart {
    A encoder;
    // Copied as is with no check; rows such as mp4_aac and audioExtract hold 0 here.
    int sampleRate;
    C channels;
    double kbps;
};

// Video settings of a row, copied by MakeProfile only for Kind::Video rows. Rows such as pfMKV
// carry 0 for width, height and kbps together with rOriginal, and those zeros reach the profile
// unchanged.
struct VideoPart {
    V encoder;
    int width, height;
    R rate;
    int kbps;
};

// One built-in profile. LoadProfileCatalogue sets Name, Description, the extension (through
// SetExtension) and Category from the four strings for every kind, while MakeProfile reads the
// remaining fields as the kind requires. The order of kRows is the order in which profiles are
// added to the list.
struct Row {
    const char* name;
    const char* description;
    const char* extension;
    // Copied into the profile's Category as written; the six fixed-format rows leave it empty.
    const char* category;
    Kind kind;
    AudioPart audio;
    F format;
    VideoPart video;
    AR aspect;
    // FillAudio uses this as a raw index into kOptionSets with no bounds check, so it must stay
    // within 0..6. For example, 4 picks the fifth list, the one marked O4, which holds five lines.
    int optionSet;  // 0 = none, else O1..O6
};

// Filler audio part used only by the six fixed-format rows. Their kinds never call FillAudio, so
// none of these values reaches a profile.
constexpr AudioPart kNoAudio{A::AAC, 0, C::mono1, 0};
// Filler video part for the fixed-format rows and the Audio rows, none of whose kinds reads the
// video part.
constexpr VideoPart kNoVideo{V::H263, 0, 0, R::rOriginal, 0};

const std::initializer_list<const char*> kOptionSets[] = {
    {},
    // O1
    {"AudioChannels=Auto,mono,stereo", "AudioBitRate=Auto,7.4,12.2,32,64",
     "VideoFrameSize=Auto,128x96,160x120,176x144,240x240,320x200,320x240,352x288 - cif,368x208"},
    // O2
    {"maxrate=1000000", "qmin=3", "qmax=5", "bufsize=4096k", "g=300"},
    // O3
    {"AudioChannels=Auto,mono,stereo",
     "VideoFrameSize=Auto,128x96,160x120,176x144,240x240,320x200,320x240,352x288 - cif,368x208,480x320,"
     "624x352,640x272,640x350 - ega,640x480 - vga",
     "VideoEncoder=H263,H264,MPEG4,WMV2,MPEG2VIDEO,MSMPEGV3,RV20,XVID"},
    // O4
    {"SampleRate=Auto,8000", "AudioChannels=Auto,mono", "AudioBitRate=Auto,7.4,12.2",
     "VideoFrameSize=Auto,128x96,160x120,176x144", "VideoEncoder=H263,H264"},
    // O5
    {"flags=bitexact", "SampleRate=Auto,8000,11025,16000", "AudioChannels=Auto,mono,stereo",
     "AudioBitRate=Auto,7.4,12.2,32", "VideoFrameSize=Auto,128x96,160x120,176x144,240x240,320x200,320x240",
     "VideoEncoder=H263,H264,MPEG4"},
    // O6
    {"AudioChannels=Auto", "AudioBitRate=Auto", "SampleRate=Auto"},
};

// LoadProfileCatalogue adds these to List.Categories in this order, all twelve before any profile.
const char* const kCategories[] = {"Video", "Audio",  "IPad", "IPhone", "IPod",           "Zune",
                                   "PSP",   "Mobile", "PS3",  "Xbox",   "Windows Mobile", "Apple TV"};

// Short alias so each row fits on one line; every row of kRows uses it except pf3gp and
// audioExtract, which are mono.
constexpr C st = C::stereo2;

// clang-format off
const Row kRows[] = {
    {"pfSVcd", "SVCD", ".mpg", "", Kind::SVcd, kNoAudio, F::F_NONE, kNoVideo, AR::AR_NONE, 0},
    {"pfDv50", "DV50", ".dv", "", Kind::Dv50, kNoAudio, F::F_NONE, kNoVideo, AR::AR_NONE, 0},
    {"pfDvd_old", "DVD", ".vob", "", Kind::Dvd, kNoAudio, F::F_NONE, kNoVideo, AR::AR_NONE, 0},
    {"pfImage", "Image Sequence Profile", ".bmp", "", Kind::Image, kNoAudio, F::F_NONE, kNoVideo, AR::AR_NONE, 0},
    {"pfDv", "DV", ".dv", "", Kind::Dv, kNoAudio, F::F_NONE, kNoVideo, AR::AR_NONE, 0},
    {"pfVcd", "VCD", ".mpg", "", Kind::Vcd, kNoAudio, F::F_NONE, kNoVideo, AR::AR_NONE, 0},
    {"pfAAC", "AAC Audio", ".mp4", "Audio", Kind::Audio, {A::AAC, 48000, st, 128}, F::F_NONE, kNoVideo, AR::AR_NONE, 0},
    {"pfMp3", "MP3 Audio", ".mp3", "Audio", Kind::Audio, {A::MP3, 48000, st, 192}, F::F_NONE, kNoVideo, AR::AR_NONE, 0},
    {"pfTV264_320", "Apple TV H264 Video(320x240)", ".mp4", "Apple TV", Kind::Video, {A::AAC, 48000, st, 64}, F::F_NONE, {V::H264, 320, 240, R::r2997, 1500}, AR::AR_NONE, 0},
    {"pfTV264_480", "Apple TV H264 video(640x480)", ".mp4", "Apple TV", Kind::Video, {A::AAC, 48000, st, 64}, F::F_NONE, {V::H264, 640, 480, R::r2997, 2000}, AR::AR_NONE, 0},
    {"pfTV264_720", "Apple TV H264 video(1280x720)", ".mp4", "Apple TV", Kind::Video, {A::AAC, 48000, st, 64}, F::F_NONE, {V::H264, 1280, 720, R::r2997, 2500}, AR::AR_NONE, 0},
    {"pfTVMP4_480", "Apple TV MPEG-4 high quality video(640x480)", ".mp4", "Apple TV", Kind::Video, {A::AAC, 44100, st, 128}, F::F_NONE, {V::MPEG4, 640, 480, R::r2997, 1500}, AR::AR_NONE, 0},
    {"pfTVMP4_480_hq", "Apple TV MPEG-4 video(640x480)", ".mp4", "Apple TV", Kind::Video, {A::AAC, 44100, st, 96}, F::F_NONE, {V::MPEG4, 640, 480, R::r2997, 1200}, AR::AR_NONE, 0},
    {"pfTVMP4_480_lq", "Apple TV MPEG-4 low quality video(640x480)", ".mp4", "Apple TV", Kind::Video, {A::AAC, 44100, st, 64}, F::F_NONE, {V::MPEG4, 640, 480, R::r2997, 768}, AR::AR_NONE, 0},
    {"pfZuneMP4", "Zune MPEG4 Video(320x240)", ".mp4", "Zune", Kind::Video, {A::AAC, 44100, st, 64}, F::F_NONE, {V::MPEG4, 320, 240, R::r25, 768}, AR::AR_NONE, 0},
    {"pfZuneAVC", "Zune H264 Video(320x240)", ".mp4", "Zune", Kind::Video, {A::AAC, 44100, st, 64}, F::F_NONE, {V::H264, 320, 240, R::r25, 768}, AR::AR_NONE, 0},
    {"pfZuneWMV", "Zune Windows Media WMV(320x240)", ".wmv", "Zune", Kind::Video, {A::WMAV2, 48000, st, 128}, F::F_NONE, {V::WMV2, 320, 240, R::r25, 1500}, AR::AR_NONE, 0},
    {"pfWMX51", "Dell Axim X51 Video", ".wmv", "Windows Mobile", Kind::Video, {A::WMAV2, 32000, st, 128}, F::F_NONE, {V::WMV2, 320, 240, R::r25, 768}, AR::AR_NONE, 0},
    {"pfWMX51v", "Dell Axim X51v Video", ".wmv", "Windows Mobile", Kind::Video, {A::WMAV2, 48000, st, 128}, F::F_NONE, {V::WMV2, 320, 240, R::r25, 1000}, AR::AR_NONE, 0},
    {"pfWMPocketPC", "General Pocket PC Video", ".wmv", "Windows Mobile", Kind::Video, {A::WMAV2, 32000, st, 128}, F::F_NONE, {V::WMV2, 320, 240, R::r25, 768}, AR::AR_NONE, 0},
    {"pfWMPocketPC_lq", "General Pocket PC Video(Low Quality)", ".wmv", "Windows Mobile", Kind::Video, {A::WMAV2, 32000, st, 128}, F::F_NONE, {V::WMV2, 176, 144, R::r25, 384}, AR::AR_NONE, 0},
    {"pfWMHP_hw6500", "HP iPAQ hw6500", ".wmv", "Windows Mobile", Kind::Video, {A::WMAV2, 32000, st, 128}, F::F_NONE, {V::WMV2, 240, 240, R::r25, 384}, AR::AR_NONE, 0},
    {"pfWMHP_hx2000", "HP iPAQ hx2000/rx3000/rx1900", ".wmv", "Windows Mobile", Kind::Video, {A::WMAV2, 32000, st, 128}, F::F_NONE, {V::WMV2, 320, 240, R::r25, 768}, AR::AR_NONE, 0},
    {"pfWMHP_hx4700", "HP iPAQ hx4700", ".wmv", "Windows Mobile", Kind::Video, {A::WMAV2, 48000, st, 128}, F::F_NONE, {V::WMV2, 640, 480, R::r25, 1200}, AR::AR_NONE, 0},
    {"pfPS3_hd", "PS3 1080 HD Video", ".mp4", "PS3", Kind::Video, {A::AAC, 48000, st, 128}, F::F_NONE, {V::H264, 1920, 1080, R::r2997, 35000}, AR::AR_NONE, 0},
    {"pfPS3_720", "PS3 720p Video", ".mp4", "PS3", Kind::Video, {A::AAC, 48000, st, 128}, F::F_NONE, {V::H264, 1280, 720, R::r2997, 15000}, AR::AR_NONE, 0},
    {"pfPS3_480", "PS3 480p Video", ".mp4", "PS3", Kind::Video, {A::AAC, 48000, st, 80}, F::F_NONE, {V::H264, 720, 480, R::r2997, 5000}, AR::AR_NONE, 0},
    {"pfPSP_Mpeg4", "PSP MPEG4 Video", ".mp4", "PSP", Kind::Video, {A::AAC, 48000, st, 64}, F::F_PSP, {V::XVID, 368, 208, R::r2997, 512}, AR::AR_NONE, 1},
    {"pfPSP_AVC", "PSP AVC Video", ".mp4", "PSP", Kind::Video, {A::AAC, 48000, st, 64}, F::F_PSP, {V::H264, 368, 208, R::r2997, 512}, AR::AR_NONE, 1},
    {"pfPSP_HQ", "PSP 480p Video", ".mp4", "PSP", Kind::Video, {A::AAC, 48000, st, 80}, F::F_PSP, {V::H264, 368, 208, R::r2997, 1200}, AR::AR_NONE, 1},
    {"pfIPhone_264", "IPhone H264 Video", ".mp4", "IPhone", Kind::Video, {A::AAC, 48000, st, 128}, F::F_MP4, {V::H264, 480, 320, R::r2997, 1000}, AR::AR4_3, 0},
    {"pfIPhone_264_tele", "IPhone H264 Television Video", ".mp4", "IPhone", Kind::Video, {A::AAC, 48000, st, 128}, F::F_MP4, {V::H264, 640, 480, R::r2997, 1800}, AR::AR_NONE, 0},
    {"pfIPhone_mpeg4", "IPhone MPEG4 Video", ".mp4", "IPhone", Kind::Video, {A::AAC, 48000, st, 128}, F::F_MP4, {V::MPEG4, 480, 320, R::r2997, 1000}, AR::AR4_3, 2},
    {"pfIPhone_mpeg4_tele", "IPhone MPEG4 Television Video", ".mp4", "IPhone", Kind::Video, {A::AAC, 48000, st, 128}, F::F_MP4, {V::MPEG4, 640, 480, R::r2997, 1000}, AR::AR_NONE, 2},
    {"pfIPhone_mpeg4_wide", "IPhone MPEG4 Wide Screen Video", ".mp4", "IPhone", Kind::Video, {A::AAC, 44100, st, 128}, F::F_MP4, {V::XVID, 720, 406, R::r2997, 1500}, AR::AR_NONE, 2},
    {"pfIPod", "IPod 320x240 Video", ".mp4", "IPod", Kind::Video, {A::AAC, 48000, st, 128}, F::F_IPOD, {V::XVID, 320, 240, R::r2997, 768}, AR::AR4_3, 3},
    {"pfIPod_HQ", "IPod 320x240 High Quality Video", ".mp4", "IPod", Kind::Video, {A::AAC, 48000, st, 192}, F::F_IPOD, {V::XVID, 320, 240, R::r2997, 1000}, AR::AR4_3, 3},
    {"pfIPod_LQ", "IPod 320x240 Low Quality Video", ".mp4", "IPod", Kind::Video, {A::AAC, 48000, st, 64}, F::F_IPOD, {V::XVID, 320, 240, R::r2997, 512}, AR::AR4_3, 3},
    {"pf3gp", "3GPP", ".3gp", "Mobile", Kind::Video, {A::AMR_NB, 8000, C::mono1, 7.4}, F::F_3GP, {V::H263, 176, 144, R::r1499, 128}, AR::AR_NONE, 4},
    {"pfAC3", "AC3 Dolby Audio", ".ac3", "Audio", Kind::Audio, {A::AC3, 48000, st, 192}, F::F_AC3, kNoVideo, AR::AR_NONE, 0},
    {"pf3gp2", "3GPP2", ".3g2", "Mobile", Kind::Video, {A::AAC, 16000, st, 32}, F::F_3GP2, {V::MPEG4, 176, 144, R::r1499, 192}, AR::AR_NONE, 5},
    {"pf3gp2_hq", "3GPP2 High Quality", ".3g2", "Mobile", Kind::Video, {A::AAC, 16000, st, 32}, F::F_3GP2, {V::MPEG4, 320, 240, R::r1499, 384}, AR::AR_NONE, 5},
    {"pfIPad_H264", "IPad H264 Video", ".mp4", "IPad", Kind::Video, {A::AAC, 44100, st, 128}, F::F_NONE, {V::H264, 720, 576, R::r25, 1800}, AR::AR_NONE, 0},
    {"pfIPad_H264_HQ", "IPad H264 Hiqh Quality", ".mp4", "IPad", Kind::Video, {A::AAC, 48000, st, 160}, F::F_NONE, {V::H264, 1280, 720, R::r25, 4000}, AR::AR_NONE, 0},
    {"pfXb_H264_HD", "Xbox360 HD H264 Video", ".mp4", "XBox", Kind::Video, {A::AAC, 48000, st, 128}, F::F_NONE, {V::H264, 640, 480, R::r2997, 1500}, AR::AR_NONE, 0},
    {"pfXb_MPEG_MCE", "Xbox360 MCE HD MPEG2 Video", ".mpg", "Xbox", Kind::Video, {A::AC3, 48000, st, 224}, F::F_NONE, {V::MPEG2VIDEO, 1440, 1080, R::r30, 8000}, AR::AR_NONE, 0},
    {"pfMKV", "Matroska Video", ".mkv", "Video", Kind::Video, {A::AC3, 48000, st, 128}, F::F_NONE, {V::H264, 0, 0, R::rOriginal, 0}, AR::AR_NONE, 0},
    {"pfDVD_PAL", "DVD MPEG TS(PAL)", ".vob", "Video", Kind::Video, {A::AC3, 48000, st, 448}, F::F_DVD, {V::MPEG2VIDEO, 720, 576, R::r25, 6000}, AR::AR_NONE, 0},
    {"pfDVD_NTSC", "DVD MPEG2 PS(NTSC)", ".vob", "Video", Kind::Video, {A::AC3, 48000, st, 448}, F::F_DVD, {V::MPEG2VIDEO, 720, 480, R::r2997, 6000}, AR::AR_NONE, 0},
    {"pfFlash", "Flash Video", ".flv", "Video", Kind::Video, {A::MP3, 44100, st, 64}, F::F_FLV, {V::FLV, 0, 0, R::r1499, 384}, AR::AR_NONE, 0},
    {"pfMOV", "Apple Quicktime Video", ".mov", "Video", Kind::Video, {A::AAC, 44100, st, 192}, F::F_MOV, {V::MPEG4, 352, 288, R::r25, 2000}, AR::AR_NONE, 0},
    {"pfWebm", "WEBM(640x480)", ".webm", "Video", Kind::Video, {A::VORBIS, 44100, st, 128}, F::F_WEBM, {V::VP8, 640, 480, R::rOriginal, 1000}, AR::AR_NONE, 0},
    {"avi_mpeg4_mp3", "AVI+MP3 (MPEG4)", ".avi", "Video", Kind::Video, {A::MP3, 0, st, 0}, F::F_AVI, {V::MPEG4, 0, 0, R::rOriginal, 0}, AR::AR_NONE, 0},
    {"pfIPhone_mpeg4_HQ_AUTO", "IPhone HQ Auto", ".mp4", "IPhone", Kind::Video, {A::AAC, 48000, st, 0}, F::F_MP4, {V::H264, 0, 0, R::rOriginal, 0}, AR::AR_NONE, 0},
    {"pfIPad_H264_HQ_AUTO", "IPad H264 Hiqh Quality Auto", ".mp4", "IPad", Kind::Video, {A::AAC, 0, st, 0}, F::F_NONE, {V::H264, 0, 0, R::rOriginal, 0}, AR::AR_NONE, 0},
    {"avi_xvid_mp3", "AVI+MP3 (XVID)", ".avi", "Video", Kind::Video, {A::MP3, 0, st, 0}, F::F_AVI, {V::XVID, 0, 0, R::rOriginal, 0}, AR::AR_NONE, 0},
    {"mp4_aac", "MP4", ".mp4", "Video", Kind::Video, {A::AAC, 0, st, 0}, F::F_MP4, {V::H264, 0, 0, R::rOriginal, 0}, AR::AR_NONE, 0},
    {"mkv", "MKV", ".mkv", "Video", Kind::Video, {A::AAC, 0, st, 0}, F::F_MKV, {V::H264, 0, 0, R::rOriginal, 0}, AR::AR_NONE, 0},
    {"audioExtract", "Extract Audio Stream", "extract", "Audio", Kind::Audio, {A::AAC, 0, C::mono1, 0}, F::F_NONE, kNoVideo, AR::AR_NONE, 6},
};
// clang-format on

static_assert(std::size(kRows) == kCatalogueProfileCount);

// Copies the shared audio settings, the container format and the option lines from a row.
// MakeProfile passes a TAVCustomVideoProfile here too, so both the Audio and Video kinds get their
// format and options only through this call.
void FillAudio(TAVCustomAudioProfile& p, const Row& r)
{
    p.AudioEncoder = r.audio.encoder;
    p.SampleRate = r.audio.sampleRate;
    p.AudioChannels = r.audio.channels;
    // pf3gp passes 7.4 here, the one fractional rate in the table.
    p.AudioBitrate = r.audio.kbps;
    p.Format = r.format;
    // kOptionSets[0] is empty, so most rows add nothing; pf3gp2 (set 5) appends its six lines in
    // order.
    for (const char* line : kOptionSets[r.optionSet])
        p.Options.Add(line);
}

// Builds the profile class for the row's kind and fills the fields that kind takes from the row.
// Name, description, extension and category are left to the caller, who owns the returned object.
std::unique_ptr<TAVProfile> MakeProfile(const Row& r)
{
    switch (r.kind) {
    case Kind::SVcd:
        return std::make_unique<TAVSVcdProfile>();
    case Kind::Dv50:
        return std::make_unique<TAVDv50Profile>();
    case Kind::Dvd:
        return std::make_unique<TAVDvdProfile>();
    case Kind::Image:
        return std::make_unique<TAVImageProfile>();
    case Kind::Dv:
        return std::make_unique<TAVDvProfile>();
    case Kind::Vcd:
        return std::make_unique<TAVVcdProfile>();
    case Kind::Audio: {
        auto p = std::make_unique<TAVCustomAudioProfile>();
        FillAudio(*p, r);
        return p;
    }
    // The video profile gets its audio part first through FillAudio, then the video part and the
    // aspect. The aspect is read only here, and Pass is 0 for every built-in video profile.
    case Kind::Video: {
        auto p = std::make_unique<TAVCustomVideoProfile>();
        FillAudio(*p, r);
        p->VideoEncoder = r.video.encoder;
        p->FrameWidth = r.video.width;
        p->FrameHeight = r.video.height;
        p->FrameRate = r.video.rate;
        p->VideoBitrate = r.video.kbps;
        p->FrameAspectRatio = r.aspect;
        p->Pass = 0;
        return p;
    }
    }
    // Reached only by a Kind value outside the eight enumerators, since each of them returns
    // above. LoadProfileCatalogue relies on rows holding one of them, as it dereferences the
    // result directly.
    return nullptr;
}

}  // namespace

// Adds the categories first and then one profile per row of kRows, in table order. The
// static_assert above keeps the row count equal to kCatalogueProfileCount (59).
void LoadProfileCatalogue(TAVProfileList& List)
{
    for (const char* c : kCategories)
        List.Categories.Add(c);
    for (const Row& r : kRows) {
        // The unique_ptr owns the profile while its strings are set, so a throw there frees it.
        // release() then hands the pointer to AddProfile and gives up ownership.
        std::unique_ptr<TAVProfile> p = MakeProfile(r);
        p->Name = r.name;
        p->Description = r.description;
        // The extension string goes to SetExtension as written, including audioExtract's
        // "extract", which has no leading dot.
        p->SetExtension(r.extension);
        p->Category = r.category;
        List.AddProfile(p.release());
    }
}
