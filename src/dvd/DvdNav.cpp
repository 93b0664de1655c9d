// SPDX-License-Identifier: GPL-3.0-or-later
#include "dvd/DvdNav.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

// Durations from libdvdnav are counted in ticks of a 90 kHz clock.
constexpr double kTicksPerSecond = 90000.0;
// Events (cell and title set changes, skipped stills) that may come before the first block of a jump.
constexpr int kMaxEventsBeforeBlock = 1000;

// These callbacks drop every log message, so opening and reading the disc prints nothing.
void QuietNavLog(void*, dvdnav_logger_level_t, const char*, va_list) {}
void QuietReadLog(void*, dvd_logger_level_t, const char*, va_list) {}
const dvdnav_logger_cb kNavLogger = {QuietNavLog};
const dvd_logger_cb kReadLogger = {QuietReadLog};

// Whole seconds (rounded) split into hours, minutes and seconds.
template <typename T>
void SplitDuration(uint64_t ticks, T& out)
{
    // Rounds to the nearest second, halves away from zero. For example, 5,445,000 ticks is 60.5 s,
    // which rounds to 61 and splits into 0 h, 1 min, 1 s.
    long long total = std::llround(double(ticks) / kTicksPerSecond);
    out.hours = int(total / 3600);
    out.minutes = int(total / 60 % 60);
    out.seconds = int(total % 60);
}

// The high byte is the first letter. For example, 0x656E gives "en". Anything other than two
// lowercase letters gives an empty string, which DvdLanguageName reports as "Unknown".
std::string LangCode(uint16_t code)
{
    char c[3] = {char(code >> 8), char(code & 0xff), 0};
    if (c[0] < 'a' || c[0] > 'z' || c[1] < 'a' || c[1] > 'z')
        return "";
    return c;
}

// Maps the audio format field of the title set's attributes to a codec name. Codes not listed
// here, such as 1 or 5, give "Unknown".
const char* AudioFormatName(int format)
{
    switch (format) {
    case 0:
        return "AC3";
    case 2:
        return "MPEG1";
    case 3:
        return "MPEG2";
    case 4:
        return "LPCM";
    case 6:
        return "DTS";
    default:
        return "Unknown";
    }
}

}  // namespace

namespace {

const std::map<std::string, std::string>& LanguageTable()
{
    // A function-local static, built once on the first call. As a std::map it is ordered by code,
    // not by name.
    static const std::map<std::string, std::string> kNames = {
        {"ar", "Arabic"},    {"cs", "Czech"},   {"da", "Danish"},     {"de", "German"},  {"el", "Greek"},
        {"en", "English"},   {"es", "Spanish"}, {"fi", "Finnish"},    {"fr", "French"},  {"he", "Hebrew"},
        {"hu", "Hungarian"}, {"it", "Italian"}, {"ja", "Japanese"},   {"ko", "Korean"},  {"nl", "Dutch"},
        {"no", "Norwegian"}, {"pl", "Polish"},  {"pt", "Portuguese"}, {"ru", "Russian"}, {"sv", "Swedish"},
        {"tr", "Turkish"},   {"zh", "Chinese"}};
    return kNames;
}

}  // namespace

std::string DvdLanguageName(const std::string& code)
{
    // An empty code (no language on the stream) is named "Unknown". A code missing from the table,
    // for example "xx", is returned unchanged.
    if (code.empty())
        return "Unknown";
    auto it = LanguageTable().find(code);
    return it == LanguageTable().end() ? code : it->second;
}

std::vector<std::string> DvdLanguageNames()
{
    std::vector<std::string> names;
    // Names come out in code order, so "German" (de) precedes "Greek" (el) and "English" (en).
    // "Unknown" is appended last.
    for (const auto& [code, name] : LanguageTable())
        names.push_back(name);
    names.push_back("Unknown");
    return names;
}

// Owns every libdvdnav and libdvdread handle of one opened disc, plus the playback state shared by
// Start, Read, Seek and Stop.
struct TDvdNav::State {
    dvdnav_t* nav = nullptr;
    dvd_reader_t* reader = nullptr;
    ifo_handle_t* vmg = nullptr;
    std::map<int, ifo_handle_t*> vts;  // title set number -> its IFO (null when unreadable)
    int title = 0;                     // the started title, 0 when none
    bool ended = false;                // playback stopped or left the started title
    int lastCell = 0;
    bool positioned = false;       // a block has been delivered since the last jump
    std::vector<uint8_t> pending;  // the block a seek landed on, delivered by the next Read

    // Releases in reverse order of opening: title set IFOs, then the manager IFO, then the reader,
    // then the navigator. Null members are skipped, so a partly opened State can be destroyed.
    ~State()
    {
        for (auto& [n, ifo] : vts)
            if (ifo)
                ifoClose(ifo);
        if (vmg)
            ifoClose(vmg);
        if (reader)
            DVDClose(reader);
        if (nav)
            dvdnav_close(nav);
    }

    // Opens a title set's IFO on first use and caches it. A failed open is cached as null too, so
    // an unreadable title set is not retried for every title in it.
    ifo_handle_t* TitleSet(int n)
    {
        auto it = vts.find(n);
        if (it != vts.end())
            return it->second;
        ifo_handle_t* ifo = ifoOpen(reader, n);
        vts[n] = ifo;
        return ifo;
    }

    bool InStartedTitle()
    {
        int32_t t = 0, part = 0;
        // True only when libdvdnav reports a title and it equals the one Start began.
        return dvdnav_current_title_info(nav, &t, &part) == DVDNAV_STATUS_OK && t == title;
    }
};

TDvdNav::TDvdNav(std::unique_ptr<State> state) : s_(std::move(state)) {}
TDvdNav::~TDvdNav() = default;

std::unique_ptr<TDvdNav> TDvdNav::Open(const std::string& path)
{
    // libdvdread leaks a little on a path that does not exist; such a path is no DVD anyway.
    std::error_code ec;
    // An empty or missing path returns null before any library call.
    if (path.empty() || !std::filesystem::exists(path, ec))
        return nullptr;
    auto s = std::make_unique<State>();
    if (dvdnav_open2(&s->nav, nullptr, &kNavLogger, path.c_str()) != DVDNAV_STATUS_OK) {
        // Clearing nav keeps the State destructor from calling dvdnav_close on a navigator that
        // failed to open.
        s->nav = nullptr;
        return nullptr;
    }
    // PGC positioning makes dvdnav_get_position count blocks across the whole program chain. The
    // chapter range positions and Seek depend on that.
    dvdnav_set_PGC_positioning_flag(s->nav, 1);
    s->reader = DVDOpen2(nullptr, &kReadLogger, path.c_str());
    // On each early return, the State destructor closes whatever was opened before.
    if (!s->reader)
        return nullptr;
    s->vmg = ifoOpen(s->reader, 0);
    // TitleScan reads the title table without further checks, so a disc whose manager IFO has no
    // title table is rejected here.
    if (!s->vmg || !s->vmg->tt_srpt)
        return nullptr;
    return std::unique_ptr<TDvdNav>(new TDvdNav(std::move(s)));
}

int TDvdNav::TitleCount()
{
    int32_t n = 0;
    // A failed query is reported as zero titles.
    if (dvdnav_get_number_of_titles(s_->nav, &n) != DVDNAV_STATUS_OK)
        return 0;
    return n;
}

std::unique_ptr<TDvdTitleDesc> TDvdNav::TitleScan(int title)
{
    const tt_srpt_t* tt = s_->vmg->tt_srpt;
    // Each table index below is 1-based and checked against its count before use. Any failed
    // check, or a missing table, makes the title unreadable and returns null.
    if (title < 1 || title > tt->nr_of_srpts)
        return nullptr;
    const title_info_t& info = tt->title[title - 1];
    ifo_handle_t* ifo = s_->TitleSet(info.title_set_nr);
    if (!ifo || !ifo->vtsi_mat || !ifo->vts_ptt_srpt || !ifo->vts_pgcit)
        return nullptr;
    if (info.vts_ttn < 1 || info.vts_ttn > ifo->vts_ptt_srpt->nr_of_srpts)
        return nullptr;
    const ttu_t& ttu = ifo->vts_ptt_srpt->title[info.vts_ttn - 1];
    if (ttu.nr_of_ptts < 1)
        return nullptr;
    // The first part's program chain supplies the audio and subtitle control words used below.
    int pgcn = ttu.ptt[0].pgcn;
    if (pgcn < 1 || pgcn > ifo->vts_pgcit->nr_of_pgci_srp)
        return nullptr;
    const pgc_t* pgc = ifo->vts_pgcit->pgci_srp[pgcn - 1].pgc;
    if (!pgc)
        return nullptr;

    uint64_t* times = nullptr;
    uint64_t duration = 0;
    // `times` holds the cumulative end time of each chapter, allocated by the library and released
    // with free. free(nullptr) is harmless on the failing path.
    uint32_t parts = dvdnav_describe_title_chapters(s_->nav, title, &times, &duration);
    if (parts == 0 || !times) {
        free(times);
        return nullptr;
    }

    auto desc = std::make_unique<TDvdTitleDesc>();
    desc->index = title;
    desc->duration = duration;
    SplitDuration(duration, *desc);
    uint64_t previous = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        TDvdChapterDesc chapter;
        chapter.index = int(i) + 1;
        // Chapter lengths are differences of the cumulative ends. For example, ends of 9,000,000
        // and 13,500,000 ticks give chapters of 100 s and 50 s. A non-increasing end gives 0
        // rather than wrapping the unsigned subtraction.
        chapter.duration = times[i] > previous ? times[i] - previous : 0;
        SplitDuration(chapter.duration, chapter);
        previous = times[i];
        desc->list_chapter.push_back(chapter);
    }
    free(times);

    const vtsi_mat_t* mat = ifo->vtsi_mat;
    // Aspect code 3 is taken as 16:9. Every other value is reported as 4:3.
    desc->container_aspect = mat->vts_video_attr.display_aspect_ratio == 3 ? 16.0 / 9.0 : 4.0 / 3.0;
    // At most 8 audio and 32 subtitle streams are examined. Streams whose control word lacks its
    // top bit are skipped, but kept streams retain their original stream number as index.
    for (int i = 0; i < mat->nr_of_vts_audio_streams && i < 8; ++i) {
        if (!(pgc->audio_control[i] & 0x8000))
            continue;
        const audio_attr_t& a = mat->vts_audio_attr[i];
        // The language is looked up only when lang_type is 1. The channel field is zero-based, so
        // 1 becomes "2ch".
        std::string lang = a.lang_type == 1 ? DvdLanguageName(LangCode(a.lang_code)) : "Unknown";
        desc->list_audio.push_back(
            {i, lang + " (" + AudioFormatName(a.audio_format) + " " + std::to_string(a.channels + 1) + "ch)"});
    }
    for (int i = 0; i < mat->nr_of_vts_subp_streams && i < 32; ++i) {
        if (!(pgc->subp_control[i] & 0x80000000u))
            continue;
        const subp_attr_t& sp = mat->vts_subp_attr[i];
        desc->list_subtitle.push_back({i, sp.type == 1 ? DvdLanguageName(LangCode(sp.lang_code)) : "Unknown"});
    }
    return desc;
}

bool TDvdNav::Start(const TDvdTitleDesc& title, int chapter)
{
    // On failure the previous playback state is left untouched.
    if (dvdnav_part_play(s_->nav, title.index, chapter) != DVDNAV_STATUS_OK)
        return false;
    // Resets the per-playback state: no cell seen yet, no block delivered since this jump, and no
    // pending seek block.
    s_->title = title.index;
    s_->ended = false;
    s_->lastCell = 0;
    s_->positioned = false;
    s_->pending.clear();
    return true;
}

int TDvdNav::AngleCount()
{
    int32_t current = 0, count = 0;
    // The angle info of the current position is preferred. Otherwise the title's angle count is
    // used, and 1 when neither can be read.
    if (dvdnav_get_angle_info(s_->nav, &current, &count) == DVDNAV_STATUS_OK && count > 0)
        return count;
    if (s_->title && dvdnav_get_number_of_angles(s_->nav, s_->title, &count) == DVDNAV_STATUS_OK)
        return count;
    return 1;
}

void TDvdNav::Stop()
{
    // Only this wrapper's state changes; libdvdnav keeps its position. Read and Chapter return -1
    // until the next Start.
    s_->title = 0;
    s_->ended = true;
    s_->pending.clear();
}

void TDvdNav::SetAngle(int angle)
{
    dvdnav_angle_change(s_->nav, angle);
}

int TDvdNav::Chapter()
{
    if (s_->ended || !s_->title)
        return -1;
    int32_t t = 0, part = 0;
    // Reports -1 as soon as libdvdnav has moved to another title, even before Read has seen the
    // event.
    if (dvdnav_current_title_info(s_->nav, &t, &part) != DVDNAV_STATUS_OK || t != s_->title)
        return -1;
    return part;
}

int TDvdNav::Read(uint8_t* block, int* length, int* event)
{
    *length = 0;
    *event = -1;
    // A block left by Seek is handed out first, even after Stop, and only once.
    if (!s_->pending.empty()) {
        *length = int(s_->pending.size());
        *event = DVDNAV_BLOCK_OK;
        std::copy(s_->pending.begin(), s_->pending.end(), block);
        s_->pending.clear();
        return *length;
    }
    // Returns -1 before touching libdvdnav once the title has ended or none was started.
    if (s_->ended || !s_->title)
        return -1;
    int32_t ev = 0, len = 0;
    if (dvdnav_get_next_block(s_->nav, block, &ev, &len) != DVDNAV_STATUS_OK)
        return -1;
    *event = ev;
    switch (ev) {
    // Navigation packets count as data, so they are also passed to the caller and also mark the
    // position as known.
    case DVDNAV_BLOCK_OK:
    case DVDNAV_NAV_PACKET:
        *length = len;
        s_->positioned = true;
        return len > 0 ? len : 0;
    // Still frames and waits are skipped at once, so reading never blocks on them. They return 0
    // so the caller reads again.
    case DVDNAV_STILL_FRAME:
        dvdnav_still_skip(s_->nav);
        return 0;
    case DVDNAV_WAIT:
        dvdnav_wait_skip(s_->nav);
        return 0;
    case DVDNAV_STOP:
        s_->ended = true;
        return -1;
    case DVDNAV_CELL_CHANGE: {
        // Leaving the title, or a jump back to an earlier cell (a looping chain), ends it.
        const auto* change = reinterpret_cast<const dvdnav_cell_change_event_t*>(block);
        // Start and SearchNear reset lastCell to 0, so the first cell after a jump always passes
        // this check.
        if (!s_->InStartedTitle() || change->cellN < s_->lastCell) {
            s_->ended = true;
            return -1;
        }
        s_->lastCell = change->cellN;
        return 0;
    }
    case DVDNAV_VTS_CHANGE:
        // A change of title set ends reading only if it also left the started title.
        if (!s_->InStartedTitle()) {
            s_->ended = true;
            return -1;
        }
        return 0;
    default:
        return 0;
    }
}

bool TDvdNav::Seek(int64_t block)
{
    // Fails when no title is started. The pending block is cleared first, so a failed seek leaves
    // nothing stale to deliver.
    if (!s_->title || block < 0)
        return false;
    s_->pending.clear();
    uint32_t position = 0, titleLength = 0;
    // Restarts the title if it had ended, and reads one block if needed, so a position and the
    // title length are known.
    if (!EnsurePositioned() || !GetPosition(&position, &titleLength))
        return false;
    if (block >= titleLength) {  // the end of the title: nothing more to read
        s_->ended = true;
        return true;
    }
    // libdvdnav lands its searches on the start of a video object unit, sometimes after the block
    // asked for: search ever further back until the landing is not past the block, then read up to it.
    uint8_t data[2048];
    int length = 0;
    // The step back goes 0, 64, 128, 256 and so on. For example, a seek to 1000 that lands at 1010
    // is retried at 936. A landing of 930 stops the loop, and reading moves forward to 1000.
    for (int64_t back = 0;; back = back ? back * 2 : 64) {
        int64_t target = block - back;
        // Once the step reaches the title start, the title is replayed from chapter 1 instead of
        // searched. If even that lands past the block, the seek fails.
        if (target <= 0) {
            if (!Restart())
                return false;
        } else if (!SearchNear(target)) {
            return false;
        }
        if (!ReadBlock(data, &length) || !GetPosition(&position, &titleLength))
            return false;
        if (position <= block)
            break;
        if (target <= 0)
            return false;
    }
    while (position < block) {
        if (!ReadBlock(data, &length) || !GetPosition(&position, &titleLength))
            return false;
    }
    // The block just read is kept so the next Read delivers it.
    s_->pending.assign(data, data + length);
    return true;
}

bool TDvdNav::Restart()
{
    // Replays chapter 1 of the started title and resets the per-jump state. The pending block is
    // not touched.
    if (dvdnav_part_play(s_->nav, s_->title, 1) != DVDNAV_STATUS_OK)
        return false;
    s_->ended = false;
    s_->lastCell = 0;
    s_->positioned = false;
    return true;
}

bool TDvdNav::EnsurePositioned()
{
    // A search needs a known position, which only the first block after a jump gives.
    if (s_->ended && !Restart())
        return false;
    uint8_t data[2048];
    int length = 0;
    // Reads and discards one block only when no block has been delivered since the last jump.
    return s_->positioned || ReadBlock(data, &length);
}

bool TDvdNav::SearchNear(int64_t block)
{
    if (!EnsurePositioned())
        return false;
    // The target is an absolute block of the program chain, because Open set PGC positioning.
    if (dvdnav_sector_search(s_->nav, block, SEEK_SET) != DVDNAV_STATUS_OK)
        return false;
    // Cell numbers after a jump may be lower than before, so lastCell is reset to keep Read from
    // taking the jump for a loop.
    s_->lastCell = 0;
    return true;
}

bool TDvdNav::ReadBlock(uint8_t* data, int* length)
{
    int event = 0;
    // Read returns 0 for each handled event. Up to 1000 such steps are allowed before a block must
    // arrive; otherwise this is a failure, as is any -1.
    for (int i = 0; i < kMaxEventsBeforeBlock; ++i) {
        int r = Read(data, length, &event);
        if (r < 0)
            return false;
        if (r > 0)
            return true;
    }
    return false;
}

bool TDvdNav::GetPosition(uint32_t* position, uint32_t* length)
{
    // Both values are in 2048-byte blocks.
    return dvdnav_get_position(s_->nav, position, length) == DVDNAV_STATUS_OK;
}
