// SPDX-License-Identifier: GPL-3.0-or-later
// The DVD title selection window ("Add DVD Title(s)"): reads a disc (device, VIDEO_TS folder or ISO
// image), lists its titles with length, chapters, chosen chapter range, sound and subtitle stream and
// deinterlace choice, probes a title the first time it is shown, previews the selected title, and on
// OK hands the first checked title to the job list as a new job.
#pragma once

#include "jobs/JobRecord.h"
#include "texts/Messages.h"
#include "ui/preview/PreviewPlayer.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TDvdInfo;
class TDvdTitle;
class TJobList;
class TSeekBar;

// What the user chose for one title.
struct TDVDParam {
    uint32_t Title = 0;  // list position of the title
    uint32_t FromChapter = 1;
    uint32_t ToChapter = 1;
    int32_t AudioID = -1;  // -1: none
    int32_t SubtitleID = -1;
    uint32_t AudioChannels = 0;
    bool deinterlace = false;
    int32_t VideoWidth = -1;  // -1 until the title was probed
    int32_t VideoHeight = 0;
};

// One listed title.
struct TDVDItem {
    TProbeInfo Before;  // the probe of the title stream, filled the first time the title is shown
    TDvdTitle* Title = nullptr;
    TDVDParam Param;
};

class TfrmDVDSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDVDSelect(QWidget* parent = nullptr);
    ~TfrmDVDSelect() override;

    // Reads the disc and lists its titles; false (after the "no titles" message) when none can be read.
    bool ShowDVDInfo(const std::string& path);
    // The whole selection: read the disc, show the window modally, and add the first checked title to
    // the list. False when nothing was added.
    bool Select(TJobList& list, const std::string& path);
    // After OK: the first checked title as the probe record of a new DVD job. False when none is checked.
    bool CheckedTitle(TProbeInfo& record) const;
    // After OK: adds the first checked title to the list.
    bool HandOver(TJobList& list) const;

    const std::string& DVDPath() const { return FDVDPath; }
    int ItemCount() const { return int(FItems.size()); }
    const TDVDItem& Item(int row) const { return *FItems.at(size_t(row)); }

    // Writes the list's column titles and every text of the rows again from the word labels (after the
    // language files changed them).
    void Retranslate();

    // The message texts (the language file's); the owner points this at its own.
    const TMessages* Messages = nullptr;
    // A message box (caption, text); tests replace it.
    std::function<void(const QString& caption, const QString& text)> ShowMessage;

    QTreeWidget* lvTitles;
    QLabel *LabelPos, *LFrameSize, *LNorm, *LAspect;
    // The words of the list (column titles, "Length:", "Yes", "No", "Disable", "N/A"): hidden labels, so
    // that the language files translate them like the other captions.
    enum TWord {
        wTitle,
        wChapters,
        wFrom,
        wTo,
        wAudio,
        wSubtitle,
        wDeinterlace,
        wLength,
        wYes,
        wNo,
        wDisable,
        wNone,
        wCount
    };
    QLabel* Words[wCount];
    QSpinBox *txtFrom, *txtTo;
    QComboBox *cboAudio, *cboSubtitle;
    QCheckBox* chkDeinterlace;
    QWidget* PanelPreview;
    QPushButton *BtnPlay, *BtnStop, *BtnOK, *BtnCancel;
    TSeekBar* SliderPos;
    std::unique_ptr<TPreviewPlayer> Player;
    QTimer TimerPosition;

protected:
    void done(int result) override;

private:
    TDVDItem* Selected() const;
    QTreeWidgetItem* SelectedRow() const;
    void lvTitlesSelectItem();
    void lvTitlesChange();
    void ShowDetails(TDVDItem& item);
    void ShowDuration(const TDVDItem& item);
    QString Word(TWord word) const;
    // A stream's language ("English" or "English (AC3 2ch)") in the window's language: hidden labels
    // "LLang" + the English name hold the names; a name without a label stays as it is.
    QString LanguageText(const std::string& name) const;
    // The texts of row i from its title and choices.
    void ShowRow(int i);
    // The last entry of the sound or subtitle list: "Disable", or "N/A" for a title without such streams.
    QString NoStreamText(int count) const;
    void txtRangeChange(bool from);
    // A sound (audio) or subtitle stream chosen; the entry after the streams means none.
    void StreamChange(bool audio, int index);
    void chkDeinterlaceClick();
    void BtnPlayClick();
    void BtnStopClick();
    void btnOkClick();
    void TimerPositionTimer();
    const std::string& Text(int message) const;
    int64_t RangeSeconds(const TDVDItem& item) const;

    std::string FDVDPath;
    int FChanging = 0;
    std::unique_ptr<TDvdInfo> FInfo;
    std::vector<std::unique_ptr<TDVDItem>> FItems;
    TMessages FBuiltIn;
};
