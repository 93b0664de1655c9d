// SPDX-License-Identifier: GPL-3.0-or-later
// The job list: rows with a check state and their job records, how jobs are added (files, folders,
// dropped files, a DVD title, audio-CD tracks) and removed, the output choice of each job, and the
// state of the controls that any front end reads.
#pragma once

#include "jobs/ControlState.h"
#include "jobs/FrontEnd.h"
#include "jobs/JobRecord.h"
#include "texts/Messages.h"
#include "jobs/OutputChoice.h"
#include "jobs/ListedPaths.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TAVProfileList;
class TProbeAhead;
struct TCdTrack;

// The orders of the checked rows of one list (a row's order is its place in the list: rows are only
// appended, so orders grow with the rows).
using TCheckedOrders = std::set<uint64_t>;

// A row's check box: reads and is set like a bool; setting it keeps its list's set of checked rows, so
// the list knows how many rows are checked and which comes first without looking at every row.
class TRowCheck {
public:
    TRowCheck(bool on = true) : FOn(on) {}
    operator bool() const { return FOn; }
    TRowCheck& operator=(bool on);
    // Moving a row within its list moves its box with it (the list's set stays as it is).
    TRowCheck(TRowCheck&&) noexcept = default;
    TRowCheck& operator=(TRowCheck&&) noexcept = default;

private:
    friend class TJobList;
    bool FOn = true;
    uint64_t FOrder = 0;
    TCheckedOrders* FChecked = nullptr;  // the list's set once the row is listed
};

struct TJobRow {
    std::unique_ptr<TOneFile> Job;
    TRowCheck Checked = true;
    std::string Caption;                // " " + source
    std::vector<std::string> SubItems;  // source name, length, "", size, convert to
    uint64_t Order = 0;                 // its place in the list, set when it is listed
};

// What one row shows besides its texts.
struct TRowView {
    bool Highlighted = false;           // the selected row: background RGB(220, 241, 255)
    bool SubtitlePanelVisible = false;  // jobs with video only
    std::string SubtitleLink;           // msgChangeSubtitle with a subtitle file, else msgAddSubtitle
    bool SubtitleCheckVisible = false;
    bool SubtitleChecked = false;
    bool ProgressVisible = false;
    int Progress = 0;
    bool OutputButtonVisible = true;
    std::string OutputButtonText;  // the job's ConvertTo
    std::string ConvertLink;       // "Stop" while converting, else msgInfoLink
    std::string StateText;  // the job's state: waiting, converting, done (or done with a damaged source), stopped,
                            // failed, interrupted
    std::string StateTip;   // why it failed, or where the source of a done job was damaged (the row's tooltip)
};

// Indices of the action list.
enum TJobAction { jaConvert = 0, jaJoinCopy = 1, jaJoinEncode = 2, jaAddAudio = 3 };

class TJobList {
public:
    TJobList(IFrontEnd& frontEnd, const TAVProfileList& catalogue);

    // Settings and window state the list works with.
    TMessages Messages;
    TDefaultConversion Default;
    bool SaveAsk = false;                   // "Always ask where to save the file"
    std::vector<std::string> OpticalRoots;  // folders where optical discs are mounted
    std::string CDOutputFolder;
    bool BatchRunning = false;
    int ActionIndex = jaConvert;  // the action list's index
    // A join or an addition of audio: the checked jobs make one output.
    bool CombinesJobs() const { return ActionIndex > jaConvert; }
    bool PreviewStopped = true;  // the preview graph is stopped
    int CurrentJob = -1;         // row being converted, -1 when none

    int Count() const { return static_cast<int>(rows_.size()); }
    TJobRow& Row(int row) { return rows_.at(static_cast<size_t>(row)); }
    const TJobRow& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }
    TOneFile& GetOneFile(int row) { return *Row(row).Job; }
    const TOneFile& GetOneFile(int row) const { return *Row(row).Job; }
    int Selected() const { return selected_; }
    void Select(int row);
    int CheckedCount() const { return static_cast<int>(checked_->size()); }
    // The first checked row from row from on, or -1.
    int NextCheckedRow(int from = 0) const;
    // The first row whose ListKey equals key, or -1. The row at index key is looked at first: a job
    // that converts has its row index as key (other rows may still carry the markers 888 and 999).
    int GetListaPoz(int key) const;
    // How many times rows were removed: with Count(), tells a view whether rows were only appended.
    uint64_t Removals() const { return removals_; }

    // Adds a file as a new job; false when it is already listed, cannot be probed, or the user
    // cancelled the save dialog (nothing is left in the list then).
    bool AddFile(const std::string& path);
    void AddFiles(const std::vector<std::string>& paths);
    // Probes path into the job of row and completes the row; false when no output was chosen.
    bool ADDInfoFile(int row, const std::string& path);
    // Adds a DVD title (its summary with the DVD fields filled) read from source.
    bool AddDVDFile(const std::string& source, const TProbeInfo& title);
    // Replaces the list with one job per track of the audio CD in drive (a device or a CUE image).
    // False, with the list unchanged, when the drive cannot be read.
    bool AddAudioCD(const std::string& drive);
    // The job of one audio track of the CD in drive, as AddAudioCD makes it (no output chosen yet).
    static std::unique_ptr<TOneFile> CdTrackJob(const std::string& drive, const TCdTrack& track);
    // Adds a job made elsewhere (a restored DVD title or audio-CD track: its source summary, target and
    // output filled) with its target's working profile, without any dialog. False, with nothing added,
    // when the target does not exist or no output is given.
    bool AddPreparedJob(std::unique_ptr<TOneFile> job);
    // Asks for a folder and adds its media files (not those of its subfolders).
    void AddFolder();
    // The media files of one folder that the add-folder command takes, in mask order.
    static std::vector<std::string> FolderMediaFiles(const std::string& folder);
    // Dropped names in the order dropped: a file as it is, a folder as its media files (as the
    // add-folder command takes them); names that are neither are left out.
    static std::vector<std::string> DroppedMediaFiles(const std::vector<std::string>& names);
    void AddDropped(const std::vector<std::string>& names);
    // A CD image (.cue or .toc, any case): adding one opens it as an audio CD.
    static bool IsCdImage(const std::string& path);
    // Adds a copy of a job of another list as it stands (its own copy of the working profile), without
    // probing or asking anything. Returns its row.
    int AddCopyOf(const TOneFile& job, bool checked);

    // Remove the checked rows (or all rows) whose job is not converting.
    void RemoveSelected();
    void RemoveAll();
    // Removes one row, whatever its job does (a job that could not be restored).
    void RemoveRow(int row);
    void SelectAll() { SetAllChecked(true); }
    void SetAllChecked(bool checked);
    // "Check failed jobs": checks every row whose job failed or was interrupted; returns how many.
    int CheckFailedJobs();

    // Gives the job of row a working profile and an output file; false when the user cancelled.
    // Generated names are free on disk and among the outputs and sources of the other jobs.
    bool SetOutputOption(int row, const std::string& sourceName, const std::string& convertTo);
    // The job of row had its source, subtitle file or output set from outside the list: the list takes
    // its paths again (cheap when none changed).
    void RefreshPaths(int row);
    // The file a run of the job of row writes: its output file, except in a join without encoding,
    // which writes Matroska: then its output name with the extension ".mkv". A name the list made
    // (source + "_(Movelta" ...) is made again as a free name; a name the user chose keeps its folder
    // and stem.
    std::string RunOutput(int row) const;
    // The name that keeps the existing output of a run of row's job (RunOutput) beside a new one
    // (KeepBothName), free on disk and among the outputs and sources of the other jobs.
    std::string KeepBothOutputName(int row) const;
    // The file of the list that path would overwrite: a job's source, its subtitle file, or the disc
    // or image of a DVD or audio-CD job. Empty when path is none of them.
    std::string SourceAt(const std::string& path) const;
    // The row's output button: selects the row and returns the pop-up menu for it (jobs with video get
    // the full menu, others the audio menu) with the items of its current output checked.
    TMenuItem& OutputMenuFor(int row, TConvertMenus& menus);
    // Whether the catalogue offers this target ("Category-Description").
    bool OffersTarget(const std::string& convertTo) const;
    // The output chosen from the job's pop-up menu: category item and profile item captions.
    void ChooseOutput(int row, const std::string& category, const std::string& profile);

    // The row's subtitle link chose a file: it becomes the job's subtitle file, switched on.
    void SetSubtitleFile(int row, const std::string& file);
    // The row's subtitle check box: takes effect only when the job has a subtitle file; returns the
    // state the box shows afterwards.
    bool SetSubtitleOn(int row, bool on);
    // What a row shows. Drawing a converting row that was unchecked checks it again.
    TRowView DrawRow(int row);

    // Which actions are enabled and visible now.
    TControlState UpdateControls() const;

private:
    bool IsListed(const std::string& fileName) const { return paths_.Listed(fileName); }
    // A generated output name that another job already writes or reads.
    bool NameTaken(int row, const std::string& name) const;
    // Lists a new row at the end; its paths are taken.
    int AppendRow(TJobRow row);
    void RemoveWhere(bool onlyChecked);
    // The row with this order, or -1.
    int RowOfOrder(uint64_t order) const;

    IFrontEnd& frontEnd_;
    const TAVProfileList& catalogue_;
    std::vector<TJobRow> rows_;
    int selected_ = -1;
    uint64_t nextOrder_ = 1;
    uint64_t removals_ = 0;
    // Where the checked rows' boxes report to: kept apart so that it stays put when the list moves.
    std::unique_ptr<TCheckedOrders> checked_ = std::make_unique<TCheckedOrders>();
    TListedPaths paths_;
    // The probes made ahead while AddFiles runs, and the index of the file being added.
    TProbeAhead* probeAhead_ = nullptr;
    size_t probeIndex_ = 0;
};
