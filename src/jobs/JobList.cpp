// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobList.h"

#include "base/FreedMemory.h"
#include "cd/CdDisc.h"
#include "jobs/OutputChoice.h"
#include "jobs/MediaExtensions.h"
#include "jobs/OutputNaming.h"
#include "jobs/ProbeAhead.h"
#include "jobs/ProbeSummary.h"
#include "texts/TextFormats.h"
#include "profiles/AVProfile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The names are indexed by TJobState value, so their order must follow the enumeration for
// JobStateName and JobStateFromName to match.
constexpr const char* kJobStateNames[kJobStateCount] = {"waiting", "converting", "done",
                                                        "stopped", "failed",     "interrupted"};
}  // namespace

const char* JobStateName(TJobState state)
{
    return kJobStateNames[static_cast<int>(state)];
}

// The match is exact and case-sensitive; an unknown name returns false and leaves state untouched.
bool JobStateFromName(const std::string& name, TJobState& state)
{
    for (int i = 0; i < kJobStateCount; ++i)
        if (name == kJobStateNames[i]) {
            state = static_cast<TJobState>(i);
            return true;
        }
    return false;
}

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string WhyNotOpened(const std::string& path, const std::string& probeError, const TMessages& messages)
{
    std::error_code ec;
    // A failed existence check counts as a missing file; otherwise the not-media text gets the
    // probe error in parentheses when there is one.
    if (!fs::exists(path, ec))
        return messages[msgFileMissing];
    const std::string& why = messages[msgNotMediaFile];
    return probeError.empty() ? why : why + " (" + probeError + ")";
}

}  // namespace

TRowCheck& TRowCheck::operator=(bool on)
{
    // This keeps the shared set of checked orders in step with the flag. It touches the set only
    // when the value flips on a row already attached by AppendRow; before that, only FOn is
    // recorded.
    if (FChecked && on != FOn) {
        if (on)
            FChecked->insert(FOrder);
        else
            FChecked->erase(FOrder);
    }
    FOn = on;
    return *this;
}

TJobList::TJobList(IFrontEnd& frontEnd, const TAVProfileList& catalogue) : frontEnd_(frontEnd), catalogue_(catalogue) {}

void TJobList::Select(int row)
{
    // An out-of-range row clears the selection to -1.
    selected_ = row >= 0 && row < Count() ? row : -1;
}

int TJobList::RowOfOrder(uint64_t order) const
{
    // This is a binary search. rows_ stays sorted by Order because AppendRow hands out increasing
    // orders and removals keep the remaining rows in order.
    auto it =
        std::lower_bound(rows_.begin(), rows_.end(), order, [](const TJobRow& r, uint64_t o) { return r.Order < o; });
    return it != rows_.end() && it->Order == order ? static_cast<int>(it - rows_.begin()) : -1;
}

int TJobList::NextCheckedRow(int from) const
{
    from = std::max(from, 0);
    if (from >= Count())
        return -1;
    // The ordered set yields the smallest checked Order at or after this row's, which is the first
    // checked row from here. For example, with orders 3, 5 and 8, where 5 and 8 are checked,
    // starting from 0 gives order 5, which is row 1.
    auto next = checked_->lower_bound(rows_[static_cast<size_t>(from)].Order);
    return next == checked_->end() ? -1 : RowOfOrder(*next);
}

int TJobList::GetListaPoz(int key) const
{
    // The fast path applies when a key equals its row index; otherwise a linear scan runs, giving
    // -1 when no row has the key.
    if (key >= 0 && key < Count() && GetOneFile(key).ListKey == key)
        return key;
    for (int i = 0; i < Count(); ++i)
        if (GetOneFile(i).ListKey == key)
            return i;
    return -1;
}

int TJobList::AppendRow(TJobRow row)
{
    // Orders only grow, so none is reused after a removal.
    row.Order = nextOrder_++;
    row.Checked.FOrder = row.Order;
    row.Checked.FChecked = checked_.get();
    // A row checked before it was attached is entered into the set here, since its earlier
    // assignment could not reach the set.
    if (row.Checked)
        checked_->insert(row.Order);
    rows_.push_back(std::move(row));
    const int index = Count() - 1;
    // This registers the new row's paths so NameTaken and SourceAt can see them.
    RefreshPaths(index);
    return index;
}

void TJobList::RefreshPaths(int row)
{
    const TJobRow& r = Row(row);
    // This must follow any change of a job's input, output or subtitle file.
    paths_.Update(*r.Job, r.Order);
}

bool TJobList::AddFile(const std::string& path)
{
    if (IsCdImage(path))
        return AddAudioCD(path);  // an audio-CD image opens as the disc, as the CD menu does
    if (IsListed(path)) {
        frontEnd_.ShowMessage(Messages[msgFile] + " " + FileNameOnly(path) + " " + Messages[msgAlreadyListed]);
        return false;
    }
    // The row is appended before probing so ADDInfoFile can fill it; a failed probe or a cancelled
    // save dialog removes it again.
    auto job = std::make_unique<TOneFile>();
    job->FileName = path;
    job->ListKey = kListKeyNew;
    job->VideoEdit.FrameSize = "Auto";

    // Each candidate swaps the extension, e.g. "movie.avi" to "movie.srt"; later matches overwrite
    // earlier ones, so ".ass" wins when several exist.
    for (const char* ext : {".txt", ".srt", ".sub", ".ssa", ".ass"}) {
        std::string candidate = fs::path(path).replace_extension(ext).string();
        std::error_code ec;
        if (fs::exists(candidate, ec)) {
            job->SubtitleFile = candidate;
            job->SubtitleOn = 1;
        }
    }

    TJobRow row;
    row.Job = std::move(job);
    row.Checked = true;
    row.Caption = " " + path;
    row.SubItems.push_back(FileNameOnly(path));
    const int index = AppendRow(std::move(row));
    if (ADDInfoFile(index, path))
        return true;
    RemoveRow(index);
    return false;
}

int TJobList::AddCopyOf(const TOneFile& job, bool checked)
{
    TJobRow row;
    row.Job = std::make_unique<TOneFile>(job);
    // The copy gets a working profile made by MakeWorkingProfile from the original's rather than
    // sharing it.
    if (job.Opcje.Profile)
        row.Job->Opcje.Profile = MakeWorkingProfile(*job.Opcje.Profile);
    row.Checked = checked;
    row.Caption = " " + job.FileName;
    row.SubItems = {FileNameOnly(job.FileName), DurationText(job.Duration), "", "", job.ConvertTo};
    return AppendRow(std::move(row));
}

void TJobList::AddFiles(const std::vector<std::string>& paths)
{
    // The files are probed ahead on a worker; an add started meanwhile (from the events handled
    // between files) probes its own, and this one goes on with its probes afterwards.
    TProbeAhead ahead(paths);
    // This restores the outer add's probe pointer and index when the call ends, even by exception,
    // so a nested add started from ProcessPendingEvents leaves the outer one reading its own
    // worker.
    struct TRestore {
        TJobList& list;
        TProbeAhead* ahead;
        size_t index;
        ~TRestore() { list.probeAhead_ = ahead, list.probeIndex_ = index; }
    } restore{*this, probeAhead_, probeIndex_};
    for (size_t i = 0; i < paths.size(); ++i) {
        frontEnd_.ProcessPendingEvents();
        // The pointer and index are set again each round because a nested add run during the event
        // pass changes them.
        probeAhead_ = &ahead;
        probeIndex_ = i;
        AddFile(paths[i]);
    }
}

bool TJobList::ADDInfoFile(int row, const std::string& path)
{
    // The pre-probed result is used only when the worker holds this index for this exact path;
    // otherwise the file is probed now.
    TProbeResult probe =
        probeAhead_ && probeAhead_->Holds(probeIndex_, path) ? probeAhead_->Take(probeIndex_) : ProbeFileChecked(path);
    if (!probe.Opened) {
        frontEnd_.ShowMessage(FillIn(Messages[msgCannotOpen], {path, WhyNotOpened(path, probe.Error, Messages)}));
        return false;
    }
    TJobRow& r = Row(row);
    TOneFile& job = *r.Job;
    job.Source = std::move(probe.Info);
    job.FileName = path;
    job.Duration = job.Source.Duration;
    job.Volume = 255;
    job.AdjustVolume = 0;
    job.AudioStream = 0;

    std::error_code ec;
    auto onDisk = fs::file_size(path, ec);
    // The columns after the name are rebuilt: length, an empty column, size on disk (0 when
    // unreadable), then the target.
    r.SubItems.resize(1);
    r.SubItems.push_back(job.Source.DurationText);
    r.SubItems.push_back("");
    r.SubItems.push_back(SizeText(ec ? 0 : static_cast<int64_t>(onDisk)));
    // Sources without a video stream get the audio-only target.
    job.ConvertTo = job.Source.VideoCount != 0 ? Default.ConvertTo : kAudioOnlyConvertTo;
    r.SubItems.push_back(job.ConvertTo);
    job.FileSize = job.Source.FileSize;
    Select(row);
    // This is false when the save dialog is cancelled, which makes AddFile remove the row.
    return SetOutputOption(row, path, job.ConvertTo);
}

bool TJobList::AddDVDFile(const std::string& source, const TProbeInfo& title)
{
    if (IsListed(source)) {
        frontEnd_.ShowMessage(Messages[msgDvdDrive] + " " + source + " " + Messages[msgAlreadyListed]);
        return false;
    }
    auto job = std::make_unique<TOneFile>();
    job->FileName = source;
    job->ListKey = kListKeyNew;
    job->VideoEdit.FrameSize = "Auto";
    job->IsDVD = 1;
    job->ConvertTo = Default.ConvertTo;
    job->Source = title;
    job->Duration = title.Duration;

    TJobRow row;
    row.Job = std::move(job);
    row.Checked = true;
    row.Caption = " " + source;
    row.SubItems = {Messages[msgDvdDrive] + " " + source, title.DurationText, "", "-", Default.ConvertTo};
    const int index = AppendRow(std::move(row));
    Select(index);
    // "DVD" takes SetOutputOption's branch that always asks through the save dialog; a cancel
    // removes the row.
    if (SetOutputOption(index, "DVD", GetOneFile(index).ConvertTo))
        return true;
    RemoveRow(index);
    return false;
}

std::unique_ptr<TOneFile> TJobList::CdTrackJob(const std::string& drive, const TCdTrack& track)
{
    auto job = std::make_unique<TOneFile>();
    job->FileName = "track " + std::to_string(track.Number);
    job->ListKey = kListKeyNew;
    job->IsAudioCD = 1;
    job->CDDrive = drive;
    job->TrackStart = CdSectorsToMicroseconds(track.FirstSector);
    job->TrackEnd = CdSectorsToMicroseconds(track.FirstSector + track.Sectors);
    job->TrackLength = job->TrackEnd - job->TrackStart;
    // Microseconds become milliseconds: a track of 180000000 µs gives 180000 ms.
    job->Duration = job->TrackLength * 1000 / 1000000;
    job->Volume = 255;
    job->AudioStream = 0;
    TProbeInfo& src = job->Source;
    src.VideoCount = 0;
    src.AudioCount = 1;
    // A CD track is described as 16-bit stereo PCM at 44100 Hz; its bit rate text comes from 44100
    // x 2 x 16 = 1411200 bits per second.
    src.Audio[0].CodecName = "pcm_s16le";
    src.Audio[0].SampleRateText = "44100";
    src.Audio[0].ChannelsText = "2";
    src.Audio[0].BitRateText = KbText(44100 * 2 * 16);
    src.Audio[0].DurationText = DurationText(job->Duration);
    job->ConvertTo = kAudioOnlyConvertTo;
    return job;
}

bool TJobList::AddPreparedJob(std::unique_ptr<TOneFile> job)
{
    const TAVProfile* profile = FindConvertToProfile(catalogue_, job->ConvertTo);
    // No dialog is shown here: the job must come with a known target and an output file, and that
    // file is taken as given.
    if (!profile || job->Opcje.OutputFile.empty())
        return false;
    job->Opcje.Profile = MakeWorkingProfile(*profile);
    job->Opcje.OutputChosen = 1;
    job->ListKey = kListKeyNew;
    TJobRow row;
    row.Caption = " " + job->FileName;
    const std::string name = job->IsDVD ? "DVD Drive " + job->FileName : job->FileName;
    const std::string length =
        job->Source.DurationText.empty() ? DurationText(job->Duration) : job->Source.DurationText;
    row.SubItems = {name, length, "", "-", job->ConvertTo};
    row.Job = std::move(job);
    row.Checked = true;
    Select(AppendRow(std::move(row)));
    return true;
}

bool TJobList::AddAudioCD(const std::string& drive)
{
    // With the folder cleared, each track's output becomes the text "CD" in SetOutputOption.
    CDOutputFolder.clear();
    TCdDisc disc;
    try {
        disc = ReadCdDisc(drive);
    } catch (const TCdError& e) {
        frontEnd_.ShowMessage(e.what());
        return false;
    }

    // A disc read error has already returned with the list untouched. Once read, the list is
    // emptied (converting jobs stay), data tracks are skipped, and the last audio track ends up
    // selected.
    RemoveAll();
    for (const TCdTrack& track : disc.Tracks) {
        if (!track.Audio)
            continue;
        std::unique_ptr<TOneFile> job = CdTrackJob(drive, track);

        TJobRow row;
        row.Caption = " " + job->FileName;
        row.SubItems = {job->FileName, DurationText(job->Duration), "", "-", kAudioOnlyConvertTo};
        row.Job = std::move(job);
        row.Checked = true;
        const int index = AppendRow(std::move(row));
        SetOutputOption(index, "CD", kAudioOnlyConvertTo);
        Select(index);
    }
    return true;
}

std::vector<std::string> TJobList::FolderMediaFiles(const std::string& folder)
{
    // Files of the folder (not of its subfolders) with a media extension, extension by extension in
    // the order of the lists, each extension's files by name.
    std::vector<std::pair<size_t, std::string>> found;
    std::vector<std::string> order = VideoExtensions();
    order.insert(order.end(), AudioExtensions().begin(), AudioExtensions().end());
    std::error_code ec;
    // A folder that cannot be read gives an empty list, since the error code ends the iteration.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || !HasMediaExtension(entry.path().string()))
            continue;
        // The extension is taken in upper case without its dot. Extensions missing from the lists
        // get the end position and sort after all listed ones.
        const std::string ext = Upper(entry.path().extension().string()).substr(1);
        const size_t place = size_t(std::find(order.begin(), order.end(), ext) - order.begin());
        found.emplace_back(place, entry.path().string());
    }
    // Files sort by list position, then by full path string, case-sensitively.
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    for (auto& [place, name] : found)
        files.push_back(std::move(name));
    return files;
}

void TJobList::AddFolder()
{
    std::string folder;
    if (!frontEnd_.FolderDialog(folder))
        return;
    AddFiles(FolderMediaFiles(folder));
}

std::vector<std::string> TJobList::DroppedMediaFiles(const std::vector<std::string>& names)
{
    std::vector<std::string> files;
    for (const std::string& name : names) {
        std::error_code ec;
        // A folder adds its own media files but not its subfolders'. Plain files pass without an
        // extension check, leaving AddFile to refuse them, and anything else is dropped.
        if (fs::is_directory(name, ec)) {
            std::vector<std::string> inside = FolderMediaFiles(name);
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(name, ec)) {
            files.push_back(name);
        }
    }
    return files;
}

void TJobList::AddDropped(const std::vector<std::string>& names)
{
    AddFiles(DroppedMediaFiles(names));
}

bool TJobList::IsCdImage(const std::string& path)
{
    // The test ignores case, so ".cue", ".CUE" and ".toc" all count.
    const std::string ext = Upper(fs::path(path).extension().string());
    return ext == ".CUE" || ext == ".TOC";
}

void TJobList::RemoveRow(int row)
{
    const TJobRow& r = Row(row);
    paths_.Remove(*r.Job);
    checked_->erase(r.Order);
    rows_.erase(rows_.begin() + row);
    ++removals_;
    // The selection follows its row: removing row 2 while row 5 is selected selects row 4, and
    // removing the selected row clears it.
    if (selected_ == row)
        selected_ = -1;
    else if (selected_ > row)
        --selected_;
}

void TJobList::RemoveWhere(bool onlyChecked)
{
    selected_ = -1;
    // One pass that keeps the rows staying in their order.
    auto removed = [onlyChecked](const TJobRow& r) { return (r.Checked || !onlyChecked) && !r.Job->Converting; };
    // This is a stable compaction. For rows A (checked), B and C (checked) with onlyChecked, A and
    // C go, B moves to index 0, and kept ends at 1. A row moves only once a gap exists before it.
    size_t kept = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        TJobRow& r = rows_[i];
        // Converting jobs are never removed; with onlyChecked false, every other row goes.
        if (removed(r)) {
            paths_.Remove(*r.Job);
            checked_->erase(r.Order);
            r.Job.reset();
        } else if (kept++ != i) {
            rows_[kept - 1] = std::move(r);
        }
    }
    // When nothing was removed, there is no removal count and no memory hand-back, though the
    // selection was already cleared.
    if (kept == rows_.size())
        return;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(kept), rows_.end());
    ++removals_;
    // An emptied list gives back what its rows and indexes held.
    if (rows_.empty()) {
        // Swapping with an empty vector releases the capacity that erase keeps.
        std::vector<TJobRow>().swap(rows_);
        paths_.Clear();
        *checked_ = {};
    }
    GiveBackFreedMemory();
}

void TJobList::RemoveSelected()
{
    RemoveWhere(true);
}

void TJobList::RemoveAll()
{
    RemoveWhere(false);
}

void TJobList::SetAllChecked(bool checked)
{
    // Each assignment goes through TRowCheck, so the checked set follows.
    for (TJobRow& r : rows_)
        r.Checked = checked;
}

bool TJobList::NameTaken(int row, const std::string& name) const
{
    const TPathPlace place = PlaceOf(name);
    const TOneFile* self = row >= 0 && row < Count() ? &GetOneFile(row) : nullptr;
    // A name is taken when another job writes there, or when any listed job, this one included,
    // reads from it.
    return paths_.WrittenByOther(place, self) || !paths_.InputAt(place).empty();
}

std::string TJobList::KeepBothOutputName(int row) const
{
    return KeepBothName(RunOutput(row), [this, row](const std::string& name) { return NameTaken(row, name); });
}

std::string TJobList::SourceAt(const std::string& path) const
{
    return paths_.InputAt(PlaceOf(path));
}

std::string TJobList::RunOutput(int row) const
{
    const TOneFile& job = GetOneFile(row);
    const std::string& output = job.Opcje.OutputFile;
    const bool extract = job.Opcje.Profile && job.Opcje.Profile->Extension() == "extract";
    const std::string ext = ".mkv";
    // Outputs stay as they are unless a copy-join runs over two or more checked jobs. Extracted
    // audio and outputs already ending in ".mkv" are also left alone.
    if (ActionIndex != jaJoinCopy || CheckedCount() < 2 || extract || fs::path(output).extension() == ext)
        return output;
    const std::string base = PathWithoutExtension(job.FileName);
    // A default-style name (source base plus the usual suffix) gets a fresh free ".mkv" name; any
    // other name only swaps its extension, e.g. "/x/out.mp4" becomes "/x/out.mkv".
    if (output.rfind(base + "_(Movelta", 0) == 0)
        return FreeOutputName(base, "_(Movelta", ext, false,
                              [this, row](const std::string& name) { return NameTaken(row, name); });
    return PathWithoutExtension(output) + ext;
}

bool TJobList::SetOutputOption(int row, const std::string& sourceName, const std::string& convertTo)
{
    TOneFile& job = GetOneFile(row);
    auto taken = [this, row](const std::string& name) { return NameTaken(row, name); };
    // An unknown target keeps the current working profile, and the extension is read from the job
    // afterwards. On a cancel the profile has already been replaced; SaveAudioEdit puts back its
    // copy of the job.
    if (const TAVProfile* profile = FindConvertToProfile(catalogue_, convertTo))
        job.Opcje.Profile = MakeWorkingProfile(*profile);

    std::string ext = OutputExtension(job);
    std::string filter = ext + "|*" + ext;
    std::string defaultExt = "*" + ext;
    std::string base = PathWithoutExtension(sourceName);

    if (sourceName == "DVD") {
        std::string chosen;
        if (!frontEnd_.SaveDialog("DVD_(Movelta)" + ext, filter, defaultExt, chosen))
            return false;
        job.Opcje.OutputFile = chosen;
    } else if (sourceName == "CD") {
        // A CD track is named inside CDOutputFolder from its title, with spaces as underscores;
        // without a folder, the output is the text "CD".
        if (!CDOutputFolder.empty()) {
            std::string title = job.FileName;
            std::replace(title.begin(), title.end(), ' ', '_');
            job.Opcje.OutputFile = FreeOutputName(CDOutputFolder + "/" + title, "_CD_(Movelta", ext, false, taken);
        } else {
            job.Opcje.OutputFile = "CD";
        }
    } else if (!SaveAsk && !OnOpticalDisc(sourceName, OpticalRoots)) {
        // Without SaveAsk and away from the optical roots, the free name is used as is. Otherwise
        // the dialog suggests it, and a cancel returns false with the output unchanged.
        job.Opcje.OutputFile = FreeOutputName(base, "_(Movelta", ext, false, taken);
    } else {
        std::string chosen;
        if (!frontEnd_.SaveDialog(FreeOutputName(base, "_(Movelta", ext, true, taken), filter, defaultExt, chosen))
            return false;
        job.Opcje.OutputFile = chosen;
    }
    // Only a completed choice marks the output as chosen and refreshes the path index.
    job.Opcje.OutputChosen = 1;
    RefreshPaths(row);
    return true;
}

TMenuItem& TJobList::OutputMenuFor(int row, TConvertMenus& menus)
{
    Select(row);
    const TOneFile& job = GetOneFile(row);
    TMenuItem& menu = job.Source.VideoCount > 0 ? menus.ConvertTo : menus.AudioOnly;
    const std::string& caption = job.ConvertTo;
    // The target splits at its first dash into category and profile, and menu captions are
    // compared after removing their '&' marks. Without a dash, only the category item is checked.
    size_t dash = caption.find('-');
    std::string category = caption.substr(0, dash);
    std::string profile = dash == std::string::npos ? "" : caption.substr(dash + 1);
    for (size_t i = 0; i < menu.Items.size(); ++i) {
        std::string shown = menu.Items[i].Caption;
        shown.erase(std::remove(shown.begin(), shown.end(), '&'), shown.end());
        if (shown != category)
            continue;
        menu.CheckOnly(i);
        TMenuItem& item = menu.Items[i];
        // The found subitem's index comes from its address within Items.
        if (!profile.empty())
            if (TMenuItem* sub = item.Find(profile))
                item.CheckOnly(static_cast<size_t>(sub - item.Items.data()));
        break;
    }
    return menu;
}

int TJobList::CheckFailedJobs()
{
    int checked = 0;
    // Failed and interrupted jobs are checked, and every other row keeps its check; the count
    // covers only the rows found.
    for (TJobRow& r : rows_)
        if (r.Job->State == TJobState::Failed || r.Job->State == TJobState::Interrupted) {
            r.Checked = true;
            ++checked;
        }
    return checked;
}

bool TJobList::OffersTarget(const std::string& convertTo) const
{
    return FindConvertToProfile(catalogue_, convertTo) != nullptr;
}

void TJobList::ChooseOutput(int row, const std::string& category, const std::string& profile)
{
    std::string text = category + "-" + profile;
    // The target text goes into column 4 (the row is grown to five columns if needed) and into the
    // job before the output is set, whatever SetOutputOption returns.
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    Select(row);
    TJobRow& r = Row(row);
    TOneFile& job = *r.Job;
    if (r.SubItems.size() < 5)
        r.SubItems.resize(5);
    r.SubItems[4] = text;
    job.ConvertTo = text;
    // An audio-CD job keeps its CD naming (its FileName is a track title, not a path).
    std::string name = job.IsDVD ? "DVD" : job.IsAudioCD ? "CD" : job.FileName;
    SetOutputOption(row, name, text);
}

TControlState TJobList::UpdateControls() const
{
    TControlState s;
    int n = CheckedCount();
    s.ActionListEnabled = n > 1;
    // Join replaces Convert only when more than one row is checked and the action combines jobs.
    s.JoinVisible = s.ActionListEnabled && CombinesJobs();
    s.ConvertVisible = !s.JoinVisible;
    s.ConvertEnabled = n > 0 && !BatchRunning;
    s.JoinEnabled = !BatchRunning;
    s.RemoveSelectedEnabled = n > 0;
    s.RemoveAllEnabled = Count() > 0;
    s.SelectAllEnabled = Count() > 0;

    if (selected_ >= 0) {
        const TOneFile& job = GetOneFile(selected_);
        s.TimeLeftVisible = job.Converting != 0;
        s.EditAudioEnabled = job.Source.AudioCount > 0 && !job.Converting && !BatchRunning;
        s.EditVideoEnabled = job.Source.VideoCount > 0 && !job.Converting && !IsSoundOnlyJob(job) && !BatchRunning;
        s.PlayEnabled = !job.Converting;
        s.PositionEnabled = !job.Converting;
        // CurrentJob is a ListKey, which GetListaPoz turns into a row. The preview is forced on
        // while the batch's running job has sound; otherwise it follows PreviewStopped.
        int running = CurrentJob >= 0 ? GetListaPoz(CurrentJob) : -1;
        if (BatchRunning && running >= 0 && GetOneFile(running).Source.AudioCount > 0)
            s.PreviewVisible = true;
        else
            s.PreviewVisible = !PreviewStopped;
    } else {
        s.EditAudioEnabled = false;
        s.EditVideoEnabled = false;
        s.SnapshotEnabled = false;
        s.PreviewVisible = false;
        s.StopAndClearPreview = true;
        s.PauseVisible = false;
        s.PlayVisible = true;
        s.PlayEnabled = false;
        s.PositionText = "00:00:00/00:00:00";
        s.TimeLeftVisible = false;
        s.PositionEnabled = false;
    }
    return s;
}

void TJobList::SetSubtitleFile(int row, const std::string& file)
{
    TOneFile& job = GetOneFile(row);
    job.SubtitleFile = file;
    job.SubtitleOn = 1;
    RefreshPaths(row);
}

bool TJobList::SetSubtitleOn(int row, bool on)
{
    TOneFile& job = GetOneFile(row);
    if (job.SubtitleFile.empty())
        return false;
    job.SubtitleOn = on ? 1 : 0;
    return on;
}

TRowView TJobList::DrawRow(int row)
{
    TRowView v;
    TJobRow& r = Row(row);
    const TOneFile& job = *r.Job;
    const int firstChecked = NextCheckedRow(0);
    v.Highlighted = row == selected_;

    v.SubtitlePanelVisible = job.Source.VideoCount > 0;
    v.SubtitleLink = job.SubtitleFile.empty() ? Messages[msgAddSubtitle] : Messages[msgChangeSubtitle];
    v.SubtitleCheckVisible = !job.SubtitleFile.empty();
    v.SubtitleChecked = job.SubtitleOn != 0;

    v.ProgressVisible = job.Converting != 0;
    v.OutputButtonVisible = !job.Converting;
    v.OutputButtonText = job.ConvertTo;
    v.ConvertLink = Messages[msgInfoLink];
    const bool damaged = job.State == TJobState::Done && !job.Notice.empty();
    // Message ids must follow the job states from msgJobWaiting on. A done job with a notice shows
    // the damaged text, with the notice as its tip.
    v.StateText = damaged ? Messages[msgJobDoneDamaged] : Messages[msgJobWaiting + static_cast<int>(job.State)];
    v.StateTip = damaged ? job.Notice : job.Reason;
    // Drawing has a side effect: a converting job below 100 percent that the user unchecked, and
    // did not stop, is checked again.
    if (job.Converting || (job.Progress == 100 && job.State != TJobState::Failed) || job.StoppedByUser) {
        if (!job.StoppedByUser && !r.Checked && job.Progress < 100)
            r.Checked = true;
        if (job.Converting)
            v.ConvertLink = "Stop";
        v.Progress = job.Progress;
    }

    // When jobs are combined, rows after the first checked one hide their output button, and also
    // their progress bar while the running job has a JoinDuration.
    if (CheckedCount() > 1 && CombinesJobs() && firstChecked >= 0 && row > firstChecked) {
        v.OutputButtonVisible = false;
        int running = CurrentJob >= 0 ? GetListaPoz(CurrentJob) : -1;
        if (running >= 0 && GetOneFile(running).JoinDuration > 0)
            v.ProgressVisible = false;
    }
    return v;
}
