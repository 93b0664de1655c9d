// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/DvdSelectDialog.h"

#include "dvd/DvdInfo.h"
#include "dvd/DvdNav.h"
#include "dvd/DvdStream.h"
#include "ffmpeg/StreamProtocol.h"
#include "base/StringFormat.h"
#include "jobs/DvdTitleJob.h"
#include "jobs/JobList.h"
#include "jobs/ProbeSummary.h"
#include "texts/TextFormats.h"
#include "preview/playback/qt/VideoWidget.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/widgets/SeekBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The column order must match the header labels set in the constructor and in Retranslate. cCount
// is the number of columns.
enum TColumn { cTitle, cChapters, cFrom, cTo, cAudio, cSubtitle, cDeinterlace, cCount };

QString Qs(const std::string& s)
{
    return QString::fromStdString(s);
}

QString HmsText(int64_t seconds)
{
    // DurationText takes milliseconds, so seconds are scaled by 1000: 90 s becomes 90000.
    return Qs(DurationText(seconds * 1000));
}

// The television system of a DVD picture, by its number of lines.
QString NormText(int height)
{
    // Any other height gives an empty string, which leaves the label blank.
    if (height == 576 || height == 288)
        return QStringLiteral("PAL");
    if (height == 480 || height == 240)
        return QStringLiteral("NTSC");
    return {};
}

// Busy cursor for the lifetime of the object.
struct TBusyCursor {
    // The override cursor is restored in the destructor, so it also comes back when an exception
    // leaves the scope.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TfrmDVDSelect::TfrmDVDSelect(QWidget* parent) : QDialog(parent)
{
    SetEditWindow(this, "frmDVDSelect", tr("Add DVD Title(s)"));
    lvTitles = Named(new QTreeWidget, "lvTitles");
    lvTitles->setColumnCount(cCount);
    // Each entry becomes a hidden label whose object name is a translation key. Word reads the
    // label's current text, so a translated label changes the column titles and cell texts. The
    // order must follow TWord, because Words is indexed by it.
    const struct {
        const char* name;
        QString text;
    } words[wCount] = {{"LColTitle", tr("Title")},
                       {"LColChapters", tr("Chapters")},
                       {"LColFrom", tr("From")},
                       {"LColTo", tr("To")},
                       {"LColAudio", tr("Audio")},
                       {"LColSubtitle", tr("Subtitle")},
                       {"LColDeinterlace", tr("Deinterlace")},
                       {"LLength", tr("Length:")},
                       {"LYes", tr("Yes")},
                       {"LNo", tr("No")},
                       {"LDisable", tr("Disable")},
                       {"LNone", QStringLiteral("N/A")}};
    for (int i = 0; i < wCount; ++i) {
        Words[i] = NamedLabel(words[i].name, words[i].text, this);
        Words[i]->hide();
    }
    // There is one hidden label per DVD language, named "LLang" plus the language; LanguageText
    // looks these up to show the translated name.
    for (const std::string& language : DvdLanguageNames())
        NamedLabel(("LLang" + language).c_str(), Qs(language), this)->hide();
    // Column titles shown: without them the numbers of the rows cannot be told apart.
    lvTitles->setHeaderLabels(
        {Word(wTitle), Word(wChapters), Word(wFrom), Word(wTo), Word(wAudio), Word(wSubtitle), Word(wDeinterlace)});
    lvTitles->setRootIsDecorated(false);
    lvTitles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTitles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTitles->setMinimumSize(460, 240);
    lvTitles->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvTitles->header()->setStretchLastSection(false);

    LabelPos = Named(new QLabel(QStringLiteral("00:00:00/00:00:00")), "LabelPos");
    LFrameSize = Named(new QLabel, "LFrameSize");
    LNorm = Named(new QLabel, "LNorm");
    LAspect = Named(new QLabel, "LAspect");
    txtFrom = Named(new QSpinBox, "txtFrom");
    txtTo = Named(new QSpinBox, "txtTo");
    cboAudio = Named(new QComboBox, "cboAudio");
    cboSubtitle = Named(new QComboBox, "cboSubtitle");
    chkDeinterlace = Named(new QCheckBox(tr("Deinterlace")), "chkDeinterlace");
    BtnOK = NamedButton("BtnOK", tr("OK"));
    BtnCancel = NamedButton("BtnCancel", tr("Cancel"));
    // BtnOK is made the default explicitly, because NamedButton turned autoDefault off; Enter
    // therefore accepts the dialog.
    BtnOK->setDefault(true);

    auto* range = new QHBoxLayout;
    range->addWidget(txtFrom, 1);
    range->addWidget(NamedLabel("LTo", tr("to")));
    range->addWidget(txtTo, 1);
    auto* details = new QFormLayout;
    details->addRow(NamedLabel("LDuration", tr("Duration:")), LabelPos);
    details->addRow(NamedLabel("LFrameSizeCaption", tr("Frame Size:")), LFrameSize);
    details->addRow(NamedLabel("LNormCaption", tr("Normalize:")), LNorm);
    details->addRow(NamedLabel("LAspectCaption", tr("Aspect Ratio:")), LAspect);
    details->addRow(NamedLabel("LFrom", tr("Chapter From:")), range);
    details->addRow(NamedLabel("LAudio", tr("Audio:")), cboAudio);
    details->addRow(NamedLabel("LSubtitle", tr("Subtitle:")), cboSubtitle);
    details->addRow(chkDeinterlace);

    // Preview.
    PanelPreview = Named(new QWidget, "PanelPreview");
    // The player's video widget is parented to PanelPreview, and hiding the panel hides the
    // picture.
    Player = std::make_unique<TPreviewPlayer>(PanelPreview);
    Player->Video()->setFixedSize(320, 180);
    SliderPos = Named(new TSeekBar, "SliderPos");
    auto* preview = new QVBoxLayout(PanelPreview);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->addWidget(Player->Video());
    preview->addWidget(SliderPos);
    BtnPlay = NamedIconButton("BtnPlay", tr("Play"), "media-playback-start", QStyle::SP_MediaPlay);
    BtnStop = NamedIconButton("BtnStop", tr("Stop"), "media-playback-stop", QStyle::SP_MediaStop);
    auto* play = new QHBoxLayout;
    play->addWidget(BtnPlay);
    play->addWidget(BtnStop);
    play->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addLayout(details);
    right->addWidget(PanelPreview);
    right->addLayout(play);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(lvTitles, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(ButtonRow({BtnOK, BtnCancel}));
    // The preview keeps its place while hidden: Play does not grow the window or move Stop.
    QSizePolicy keep = PanelPreview->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    PanelPreview->setSizePolicy(keep);
    PanelPreview->hide();

    // All messages go through ShowMessage, which can be replaced to change how they are shown.
    ShowMessage = [this](const QString& caption, const QString& text) {
        QMessageBox::information(this, caption, text);
    };
    connect(lvTitles, &QTreeWidget::currentItemChanged, this, &TfrmDVDSelect::lvTitlesSelectItem);
    connect(lvTitles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        // Checking a row also selects it.
        if (column == cTitle && row->checkState(cTitle) == Qt::Checked && lvTitles->currentItem() != row)
            lvTitles->setCurrentItem(row);
        lvTitlesChange();
    });
    // valueChanged also fires when ShowDetails sets ranges and values; txtRangeChange ignores
    // those calls while FChanging is above zero.
    connect(txtFrom, &QSpinBox::valueChanged, this, [this] { txtRangeChange(true); });
    connect(txtTo, &QSpinBox::valueChanged, this, [this] { txtRangeChange(false); });
    connect(cboAudio, &QComboBox::currentIndexChanged, this, [this](int index) { StreamChange(true, index); });
    connect(cboSubtitle, &QComboBox::currentIndexChanged, this, [this](int index) { StreamChange(false, index); });
    connect(chkDeinterlace, &QCheckBox::clicked, this, &TfrmDVDSelect::chkDeinterlaceClick);
    connect(BtnPlay, &QPushButton::clicked, this, &TfrmDVDSelect::BtnPlayClick);
    connect(BtnStop, &QPushButton::clicked, this, &TfrmDVDSelect::BtnStopClick);
    connect(BtnOK, &QPushButton::clicked, this, &TfrmDVDSelect::btnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SliderPos, &TSeekBar::SeekRequested, this, [this](double fraction) {
        // The fraction is turned into milliseconds: 0.5 of 600000 ms seeks to 300000 ms. The timer
        // handler then runs at once, so the label follows the seek without waiting for the next
        // tick.
        Player->Seek(std::llround(Player->DurationMs() * fraction));
        TimerPositionTimer();
    });
    // Position and slider are refreshed every 250 ms during playback.
    TimerPosition.setInterval(250);
    connect(&TimerPosition, &QTimer::timeout, this, &TfrmDVDSelect::TimerPositionTimer);
    // No row is selected yet, so this disables the detail controls and Play.
    lvTitlesSelectItem();
}

TfrmDVDSelect::~TfrmDVDSelect()
{
    // Playback is closed before the widgets it draws into are destroyed.
    Player->Close();
}

const std::string& TfrmDVDSelect::Text(int message) const
{
    // The texts given through Messages take precedence; without them the built-in texts are used.
    return Messages ? (*Messages)[message] : FBuiltIn[message];
}

QString TfrmDVDSelect::Word(TWord word) const
{
    return Words[word]->text();
}

QString TfrmDVDSelect::LanguageText(const std::string& name) const
{
    // The name may be followed by the stream's format: "English (AC3 2ch)".
    const QString text = Qs(name);
    // The language is the part before " ("; for "English (AC3 2ch)" that is "English", and the
    // result is its translated label text followed by " (AC3 2ch)". Names without a label are
    // returned unchanged.
    const QString language = text.section(QStringLiteral(" ("), 0, 0);
    const auto* label = findChild<QLabel*>(QStringLiteral("LLang") + language, Qt::FindDirectChildrenOnly);
    return label ? label->text() + text.mid(language.size()) : text;
}

QString TfrmDVDSelect::NoStreamText(int count) const
{
    // A title with streams offers "Disable"; a title with none shows "N/A".
    return Word(count > 0 ? wDisable : wNone);
}

void TfrmDVDSelect::ShowRow(int i)
{
    QTreeWidgetItem* row = lvTitles->topLevelItem(i);
    const TDVDItem& item = *FItems.at(size_t(i));
    TDvdTitle& title = *item.Title;
    const TDVDParam& p = item.Param;
    // The title length is counted in whole seconds: 1 h 2 min 3 s gives 3723.
    const int64_t seconds = title.Hours() * 3600 + title.Minutes() * 60 + title.Seconds();
    // "(count) language" of the chosen stream, or the text for none.
    auto streams = [this](int count, int chosen, auto&& lang) {
        // With 3 sound streams and stream 1 chosen this gives "(3) " plus that stream's language;
        // a choice of -1 or one past the count gives NoStreamText.
        return chosen >= 0 && chosen < count ? QStringLiteral("(%1) %2").arg(count).arg(LanguageText(lang(chosen)))
                                             : NoStreamText(count);
    };
    // Rows are numbered from 1 in the title column.
    row->setText(cTitle, QStringLiteral("#%1 %2 %3").arg(i + 1).arg(Word(wLength), HmsText(seconds)));
    row->setText(cChapters, QString::number(title.ChapterCount()));
    row->setText(cFrom, QString::number(p.FromChapter));
    row->setText(cTo, QString::number(p.ToChapter));
    row->setText(cAudio, streams(title.AudioCount(), p.AudioID, [&](int k) { return title.Audio(k).Lang(); }));
    row->setText(cSubtitle,
                 streams(title.SubtitleCount(), p.SubtitleID, [&](int k) { return title.Subtitle(k).Lang(); }));
    row->setText(cDeinterlace, Word(p.deinterlace ? wYes : wNo));
}

void TfrmDVDSelect::Retranslate()
{
    lvTitles->setHeaderLabels(
        {Word(wTitle), Word(wChapters), Word(wFrom), Word(wTo), Word(wAudio), Word(wSubtitle), Word(wDeinterlace)});
    // Blocking the tree's signals keeps each setText from firing itemChanged and rechecking the OK
    // button once per cell.
    QSignalBlocker block(lvTitles);
    for (int i = 0; i < int(FItems.size()); ++i)
        ShowRow(i);
    if (TDVDItem* item = Selected()) {
        // FChanging guards StreamChange while the combo entries are renamed.
        ++FChanging;
        TDvdTitle& title = *item->Title;
        // The "i + 1 < count" test spares the last entry, which is the entry for no stream. With 2
        // streams the combo has 3 entries: 0 and 1 get languages, and entry 2 keeps its own text.
        for (int i = 0; i < title.AudioCount() && i + 1 < cboAudio->count(); ++i)
            cboAudio->setItemText(i, LanguageText(title.Audio(i).Lang()));
        for (int i = 0; i < title.SubtitleCount() && i + 1 < cboSubtitle->count(); ++i)
            cboSubtitle->setItemText(i, LanguageText(title.Subtitle(i).Lang()));
        if (cboAudio->count() > 0)
            cboAudio->setItemText(cboAudio->count() - 1, NoStreamText(title.AudioCount()));
        if (cboSubtitle->count() > 0)
            cboSubtitle->setItemText(cboSubtitle->count() - 1, NoStreamText(title.SubtitleCount()));
        --FChanging;
    }
}

bool TfrmDVDSelect::ShowDVDInfo(const std::string& path)
{
    std::unique_ptr<TDvdInfo> info;
    {
        TBusyCursor busy;
        try {
            // A disc that cannot be opened throws; info then stays empty and is handled like a
            // disc without titles.
            info = std::make_unique<TDvdInfo>(path);
        } catch (const std::exception& e) {
            // The user sees that no title was found; why the disc could not be read goes to the log.
            qWarning("movelta: cannot read the DVD %s: %s", path.c_str(), e.what());
        }
    }
    // On failure the titles of any disc shown before are left in place.
    if (!info || info->TitleCount() == 0) {
        ShowMessage(Qs(Text(msgMessageCaption)), Qs(Text(msgNoDvdTitles)));
        return false;
    }
    TBusyCursor busy;
    // Playback of the previous disc stops before its titles are replaced.
    BtnStopClick();
    FDVDPath = path;
    // OK stays off until a title is checked; lvTitlesChange turns it on.
    BtnOK->setEnabled(false);
    ++FChanging;
    {
        // Blocking the signals stops row creation and setCheckState from running the itemChanged
        // handler, and stops setCurrentItem from calling lvTitlesSelectItem; that call is made
        // once, after the list is complete.
        QSignalBlocker block(lvTitles);
        lvTitles->clear();
        // The items are cleared before FInfo is replaced, because each item's Title points into a
        // title of the old FInfo.
        FItems.clear();
        FInfo = std::move(info);
        int longest = 0;
        int64_t longestSeconds = -1;
        for (int i = 0; i < FInfo->TitleCount(); ++i) {
            TDvdTitle& title = FInfo->Title(i);
            auto item = std::make_unique<TDVDItem>();
            item->Title = &title;
            item->Param.Title = uint32_t(i);
            // By default a title covers all its chapters with its first sound and subtitle stream,
            // or -1 when it has none.
            item->Param.FromChapter = 1;
            item->Param.ToChapter = uint32_t(title.ChapterCount());
            item->Param.AudioID = title.AudioCount() > 0 ? 0 : -1;
            item->Param.SubtitleID = title.SubtitleCount() > 0 ? 0 : -1;
            const int64_t seconds = title.Hours() * 3600 + title.Minutes() * 60 + title.Seconds();
            auto* row = new QTreeWidgetItem(lvTitles);
            row->setCheckState(cTitle, Qt::Unchecked);
            // The strict comparison keeps the first of several titles with equal length as the one
            // selected.
            if (seconds > longestSeconds) {
                longestSeconds = seconds;
                longest = i;
            }
            FItems.push_back(std::move(item));
            ShowRow(i);
        }
        // Every column readable without scrolling sideways.
        lvTitles->header()->resizeSections(QHeaderView::ResizeToContents);
        // The minimum width is the sum of the columns plus the frame and a vertical scroll bar,
        // kept between 460 and 900 pixels.
        int width = 2 * lvTitles->frameWidth() + lvTitles->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < cCount; ++c)
            width += lvTitles->header()->sectionSize(c);
        lvTitles->setMinimumWidth(std::clamp(width, 460, 900));
        lvTitles->setCurrentItem(lvTitles->topLevelItem(longest));
        lvTitles->scrollToItem(lvTitles->currentItem());
    }
    --FChanging;
    lvTitlesSelectItem();
    return true;
}

QTreeWidgetItem* TfrmDVDSelect::SelectedRow() const
{
    return lvTitles->currentItem();
}

TDVDItem* TfrmDVDSelect::Selected() const
{
    QTreeWidgetItem* row = SelectedRow();
    int index = row ? lvTitles->indexOfTopLevelItem(row) : -1;
    // A row without a matching item yields null, as does no row at all.
    return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)].get() : nullptr;
}

void TfrmDVDSelect::lvTitlesSelectItem()
{
    // A selection change hides and stops the preview, so the picture never belongs to another
    // title.
    PanelPreview->hide();
    BtnStopClick();
    ++FChanging;
    // Clearing the combos sets their index to -1; FChanging keeps StreamChange from acting on it.
    cboAudio->clear();
    cboSubtitle->clear();
    TDVDItem* item = Selected();
    if (item)
        ShowDetails(*item);
    for (QWidget* w :
         {static_cast<QWidget*>(txtFrom), static_cast<QWidget*>(txtTo), static_cast<QWidget*>(cboAudio),
          static_cast<QWidget*>(cboSubtitle), static_cast<QWidget*>(chkDeinterlace), static_cast<QWidget*>(BtnPlay)})
        w->setEnabled(item != nullptr);
    --FChanging;
}

void TfrmDVDSelect::lvTitlesChange()
{
    bool any = false;
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i)
        any = any || lvTitles->topLevelItem(i)->checkState(cTitle) == Qt::Checked;
    BtnOK->setEnabled(any);
}

void TfrmDVDSelect::ShowDetails(TDVDItem& item)
{
    TDvdTitle& title = *item.Title;
    TDVDParam& p = item.Param;
    // A title without chapters still gets the range 1 to 1.
    txtFrom->setRange(1, std::max(title.ChapterCount(), 1));
    txtTo->setRange(1, std::max(title.ChapterCount(), 1));
    txtTo->setValue(int(p.ToChapter));
    txtFrom->setValue(int(p.FromChapter));
    BtnStopClick();

    // A negative width marks a title whose stream has not been probed. After a successful probe
    // the width is set and later selections skip the probe; after a failure it stays negative,
    // btnOkClick refuses the title, and the probe is tried again next time.
    if (p.VideoWidth < 0) {
        // The first time the title is shown: what its stream holds.
        TBusyCursor busy;
        try {
            TDvdStream stream(FDVDPath, title.TitleIndex(), 1, int(p.FromChapter), int(p.ToChapter));
            // The registration makes the DVD stream reachable under a URL that ProbeFile can open,
            // as long as the registration lives.
            TAVStreamRegistration registration(&stream);
            item.Before = ProbeFile(registration.Url());
            p.VideoWidth = item.Before.Video[0].Width;
            p.VideoHeight = item.Before.Video[0].Height;
            // A negative channel count is stored as 0.
            p.AudioChannels = uint32_t(std::max(item.Before.Audio[0].Channels, 0));
        } catch (const std::exception& e) {
            ShowMessage(windowTitle(), Qs(e.what()));
        }
    }
    ShowDuration(item);
    LFrameSize->setText(p.VideoWidth < 0 ? QString() : QStringLiteral("%1x%2").arg(p.VideoWidth).arg(p.VideoHeight));
    LNorm->setText(p.VideoWidth < 0 ? QString() : NormText(p.VideoHeight));
    LAspect->setText(Qs(AspectLabel(title.AspectRatio())));

    // The sound and subtitle lists: each stream's language (kept in the summary too), then the entry for
    // none; the chosen stream is selected, else that entry.
    auto fillStreams = [this](QComboBox* box, int count, auto language, auto& entries, int chosen) {
        for (int i = 0; i < count; ++i) {
            box->addItem(LanguageText(language(i)));
            if (i < kMaxProbeStreams)
                entries[size_t(i)].Language = language(i);
        }
        box->addItem(NoStreamText(count));
        box->setCurrentIndex(chosen >= 0 ? chosen : box->count() - 1);
    };
    // The sound count in the summary is capped at the same limit as its array.
    item.Before.AudioCount = std::min(title.AudioCount(), kMaxProbeStreams);
    fillStreams(
        cboAudio, title.AudioCount(), [&](int i) { return title.Audio(i).Lang(); }, item.Before.Audio, p.AudioID);
    fillStreams(
        cboSubtitle, title.SubtitleCount(), [&](int i) { return title.Subtitle(i).Lang(); }, item.Before.Subtitle,
        p.SubtitleID);
    chkDeinterlace->setChecked(title.Interlacing() > 0);
}

int64_t TfrmDVDSelect::RangeSeconds(const TDVDItem& item) const
{
    return ChapterRangeSeconds(*item.Title, int(item.Param.FromChapter), int(item.Param.ToChapter));
}

void TfrmDVDSelect::ShowDuration(const TDVDItem& item)
{
    LabelPos->setText(QStringLiteral("00:00:00/") + HmsText(RangeSeconds(item)));
}

void TfrmDVDSelect::txtRangeChange(bool from)
{
    TDVDItem* item = Selected();
    if (FChanging > 0 || !item)
        return;
    QSpinBox* box = from ? txtFrom : txtTo;
    (from ? item->Param.FromChapter : item->Param.ToChapter) = uint32_t(box->value());
    ShowRow(lvTitles->indexOfTopLevelItem(SelectedRow()));
    ShowDuration(*item);
}

void TfrmDVDSelect::StreamChange(bool audio, int index)
{
    TDVDItem* item = Selected();
    if (FChanging > 0 || !item || index < 0)
        return;
    TDvdTitle& title = *item->Title;
    const int count = audio ? title.AudioCount() : title.SubtitleCount();
    int32_t& id = audio ? item->Param.AudioID : item->Param.SubtitleID;
    // The last entry, at index count, stands for no stream and is stored as -1: with 2 streams,
    // index 2 gives -1.
    id = index < count ? index : -1;
    // During playback the chosen sound stream is switched at once.
    if (audio && id >= 0 && !Player->Stopped())
        Player->SetAudioIndex(index);
    ShowRow(lvTitles->indexOfTopLevelItem(SelectedRow()));
}

void TfrmDVDSelect::chkDeinterlaceClick()
{
    TDVDItem* item = Selected();
    if (FChanging > 0 || !item)
        return;
    item->Param.deinterlace = chkDeinterlace->isChecked();
    ShowRow(lvTitles->indexOfTopLevelItem(SelectedRow()));
}

void TfrmDVDSelect::BtnPlayClick()
{
    TDVDItem* item = Selected();
    if (!item)
        return;
    PanelPreview->show();
    SliderPos->SetPosition(0);
    bool opened = false;
    try {
        // The sound stream chosen in the list (the first one is the player's own choice).
        const int audio = cboAudio->currentIndex() > 0 && cboAudio->currentIndex() < item->Title->AudioCount()
                              ? cboAudio->currentIndex()
                              : -1;
        opened = Player->OpenDvd(FDVDPath, item->Title->TitleIndex(), int(item->Param.FromChapter),
                                 int(item->Param.ToChapter), audio);
    } catch (const std::exception& e) {
        ShowMessage(windowTitle(), Qs(e.what()));
        return;
    }
    // When the DVD does not open, the panel stays visible but nothing plays and the timer does not
    // start.
    if (!opened)
        return;
    Player->Play();
    TimerPosition.start();
}

void TfrmDVDSelect::BtnStopClick()
{
    TimerPosition.stop();
    Player->Close();
    SliderPos->setEnabled(false);
}

void TfrmDVDSelect::TimerPositionTimer()
{
    // The slider can only be used while the player has something open.
    SliderPos->setEnabled(!Player->Stopped());
    const int64_t duration = Player->DurationMs();
    if (!Player->Playing() || duration <= 0)
        return;
    const int64_t position = Player->PositionMs();
    LabelPos->setText(Qs(DurationText(position) + "/" + DurationText(duration)));
    // The position is scaled to the slider: 30000 ms of 120000 ms gives a quarter of
    // TSeekBar::Maximum.
    SliderPos->SetPosition(int(position * TSeekBar::Maximum / duration));
}

void TfrmDVDSelect::btnOkClick()
{
    BtnStopClick();
    // Rows are examined in order, and the dialog is accepted after the first checked one passes.
    // Rows checked after it are not examined, and CheckedTitle likewise hands over only the first
    // checked row.
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i) {
        if (lvTitles->topLevelItem(i)->checkState(cTitle) != Qt::Checked)
            continue;
        const TDVDItem& item = *FItems[size_t(i)];
        // A range that ends before it starts is refused, and the dialog stays open.
        if (item.Param.FromChapter > item.Param.ToChapter) {
            ShowMessage(windowTitle(), tr("The first chapter (%1) comes after the last one (%2).")
                                           .arg(item.Param.FromChapter)
                                           .arg(item.Param.ToChapter));
            return;
        }
        if (item.Param.VideoWidth < 0) {
            ShowMessage(windowTitle(), tr("Title %1 cannot be read.").arg(i + 1));
            return;
        }
        accept();
        return;
    }
}

void TfrmDVDSelect::done(int result)
{
    // done runs for OK, Cancel and closing the window, so playback stops on every way out.
    BtnStopClick();
    QDialog::done(result);
}

bool TfrmDVDSelect::CheckedTitle(TProbeInfo& record) const
{
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i) {
        if (lvTitles->topLevelItem(i)->checkState(cTitle) != Qt::Checked)
            continue;
        const TDVDItem& item = *FItems[size_t(i)];
        // The record starts from the probe summary of the title and is completed with the chosen
        // title, chapters, streams and the length of the chapter range.
        record = item.Before;
        TDvdTitleChoice choice;
        choice.Path = FDVDPath;
        choice.Title = item.Title->TitleIndex();
        choice.FromChapter = int(item.Param.FromChapter);
        choice.ToChapter = int(item.Param.ToChapter);
        choice.AudioID = item.Param.AudioID;
        choice.SubtitleID = item.Param.SubtitleID;
        SetDvdFields(record, choice, RangeSeconds(item));
        return true;
    }
    return false;
}

bool TfrmDVDSelect::HandOver(TJobList& list) const
{
    TProbeInfo record;
    // When no title is checked, AddDVDFile is not called and false is returned.
    return CheckedTitle(record) && list.AddDVDFile(FDVDPath, record);
}

bool TfrmDVDSelect::Select(TJobList& list, const std::string& path)
{
    // When the disc gives no titles, the dialog is not shown at all.
    if (!ShowDVDInfo(path))
        return false;
    if (exec() != QDialog::Accepted)
        return false;
    return HandOver(list);
}
