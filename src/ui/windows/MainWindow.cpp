// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/MainWindow.h"

#include "engine/AVConverter.h"
#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "batch/QtMainThread.h"
#include "settings/SettingsStore.h"
#include "texts/TextFormats.h"
#include "profiles/AVProfile.h"
#include "profiles/ProfileCatalogue.h"
#include "subtitles/SubtitleRenderer.h"
#include "ui/windows/AboutWindow.h"
#include "ui/windows/Dialogs.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/Languages.h"
#include "ui/windows/PreviewPanel.h"
#include "ui/windows/QtFrontEnd.h"
#include "ui/windows/SoundPlayer.h"
#include "ui/widgets/VolumeBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <future>
#include <thread>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A slider that reports where it was clicked (the preview seeks there).
class TPositionSlider : public QSlider {
public:
    std::function<void(int x)> OnPress;
    TPositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled() && OnPress) {
            OnPress(event->position().toPoint().x());
            event->accept();
            return;
        }
        QSlider::mousePressEvent(event);
    }
};

}  // namespace

QString TFMain::AddFileFilter()
{
    const QString video = QStringLiteral(
        "*.AVI *.AVM *.ASF *.WMV *.AVS *.FLV *.MKV *.MTS *.MOV *.3GP *.MP4 *.MPG *.MPEG *.DAT *.OGM *.VOB *.RM "
        "*.RMVB *.TS *.TP *.IFO *.NSV");
    const QString audio = QStringLiteral(
        "*.MP3 *.AAC *.WAV *.WMA *.CDA *.FLAC *.M4A *.MID *.MKA *.MP2 *.MPA *.MPC *.APE *.OFR *.OGG *.RA *.WV *.TTA "
        "*.AC3 *.DTS");
    // Patterns in both cases: file names on Linux are case-sensitive.
    auto both = [](const QString& upper) { return upper + QLatin1Char(' ') + upper.toLower(); };
    return QStringLiteral("Video/Audio Files (%1 %2);;Video Files (%1);;Audio Files (%2);;All Files (*)")
        .arg(both(video), both(audio));
}

TFMain::TFMain(TMainOptions options) : FOptions(std::move(options))
{
    setObjectName(QStringLiteral("FMain"));
    FDialogs = FOptions.Dialogs ? FOptions.Dialogs : std::make_shared<TDialogs>();
    FLangFolders = FOptions.LangFolders.isEmpty() ? LanguageFolders() : FOptions.LangFolders;
    FStore = FOptions.SettingsFile.isEmpty() ? std::make_unique<TSettingsStore>()
                                             : std::make_unique<TSettingsStore>(FOptions.SettingsFile);

    FCatalogue = std::make_unique<TAVProfileList>();
    LoadProfileCatalogue(*FCatalogue);
    FFront = std::make_unique<TQtFrontEnd>(*this);
    FList = std::make_unique<TJobList>(*FFront, *FCatalogue);
    FEngine = std::make_unique<TAVConverter>();
    FRenderer = std::make_unique<TSubtitleRenderer>();
    FDriver = std::make_unique<TBatchDriver>(*FList, *FEngine, *FFront, FSettings, *FRenderer, QtMainThreadInvoker());
    FDriver->OnBatchEnded = [this] { UpdateControls(); };
    FSounds = new TSoundPlayer(this);
    FSounds->Enabled = FOptions.Sounds;

    FVolumeLevel = 4;
    FList->BatchRunning = false;
    const QString title = QStringLiteral("Movelta PRO ") + QLatin1String(kProgramVersion);
    setWindowTitle(title);
    QApplication::setApplicationDisplayName(QStringLiteral("Movelta PRO"));
    CreateControls();
    FPlayer = FOptions.Player ? std::move(FOptions.Player) : std::make_unique<TPreviewPlayer>(FPreview);
    FPreview->SetVideoWidget(FPlayer->VideoWidget());
    CreateMenus();
    BuildConvertMenus();

    FInfo = new TFormInfo(this);
    FAbout = new TAboutWindow(QLatin1String(kProgramVersion), this);
    RegisterWindow(QStringLiteral("Info"), FInfo);
    RegisterWindow(QStringLiteral("About"), FAbout);

    FTimerPosition.setInterval(250);
    connect(&FTimerPosition, &QTimer::timeout, this, [this] { TimerPositionTimer(); });
    FTimerPosition.start();
    setAcceptDrops(true);
    resize(1100, 520);
    UpdateControls();
}

TFMain::~TFMain()
{
    StopEngine();
    FDriver.reset();
}

void TFMain::StopEngine()
{
    // The engine hands its events to this thread and waits for them: keep them flowing until the
    // batch has ended, then wait for the worker.
    if (!FEngine)
        return;
    FEngine->Stop();
    QElapsedTimer waited;
    waited.start();
    auto converting = [this] {
        for (int i = 0; i < FList->Count(); ++i)
            if (FList->GetOneFile(i).Converting)
                return true;
        return FList->BatchRunning;
    };
    while (converting() && waited.elapsed() < 30000) {
        FEngine->Stop();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    FDriver->CancelAfterJobStep();
    FEngine->WaitFor();
}

QAction* TFMain::AddAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

QPushButton* TFMain::Button(const char* name) const
{
    return findChild<QPushButton*>(QLatin1String(name));
}

void TFMain::CreateControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ImageBgn"));
    setCentralWidget(central);
    auto* top = new QVBoxLayout(central);
    top->setContentsMargins(8, 6, 8, 8);
    top->setSpacing(6);

    auto button = [this](const char* name, const QString& text, const char* themeIcon,
                         QStyle::StandardPixmap fallback) {
        auto* b =
            new QPushButton(QIcon::fromTheme(QLatin1String(themeIcon), style()->standardIcon(fallback)), text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    // Add buttons.
    auto* adds = new QHBoxLayout;
    auto* addFile = button("BtnAddFile", QStringLiteral("Add File(s)"), "document-open", QStyle::SP_FileIcon);
    auto* addFolder = button("BtnAddFolder", QStringLiteral("Add Folder(s)"), "folder-open", QStyle::SP_DirOpenIcon);
    auto* addDvd = button("BtnAddDVD", QStringLiteral("Add DVD"), "media-optical-dvd", QStyle::SP_DriveDVDIcon);
    auto* addCd = button("BtnAddCD", QStringLiteral("Add CD"), "media-optical-audio", QStyle::SP_DriveCDIcon);
    FDVDMenu = new QMenu(this);
    FDVDMenu->setObjectName(QStringLiteral("DVDMenu"));
    FCDMenu = new QMenu(this);
    FCDMenu->setObjectName(QStringLiteral("CDMenu"));
    addDvd->setMenu(FDVDMenu);
    addCd->setMenu(FCDMenu);
    connect(addFile, &QPushButton::clicked, this, [this] { BtnAddFileClick(); });
    connect(addFolder, &QPushButton::clicked, this, [this] { BtnAddFolderClick(); });
    for (QPushButton* b : {addFile, addFolder, addDvd, addCd})
        adds->addWidget(b);
    adds->addStretch(1);
    top->addLayout(adds);

    // Job list and preview side by side.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    auto* left = new QVBoxLayout;
    FModel = new TJobListModel(*FList, this);
    FListView = new TJobListView(*FList, this);
    FListView->setObjectName(QStringLiteral("ListView"));
    FListView->setModel(FModel);
    QHeaderView* header = FListView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(TJobListModel::colSource, QHeaderView::Stretch);
    header->setSectionResizeMode(TJobListModel::colCheck, QHeaderView::Fixed);
    header->resizeSection(TJobListModel::colCheck, 28);
    header->resizeSection(TJobListModel::colLength, 72);
    header->resizeSection(TJobListModel::colSubtitles, 90);
    header->resizeSection(TJobListModel::colSize, 90);
    header->resizeSection(TJobListModel::colConvertTo, 230);
    FListView->setMinimumWidth(520);
    left->addWidget(FListView, 1);
    connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ListViewSelectItem(); });
    connect(FModel, &TJobListModel::CheckChanged, this, [this](int) {
        UpdateControls();
        RepaintList();
    });
    connect(FListView, &TJobListView::SubtitleLinkClicked, this, [this](int row) { EditSubClick(row); });
    connect(FListView, &TJobListView::SubtitleCheckClicked, this, [this](int row) { CheckSubClick(row); });
    connect(FListView, &TJobListView::ConvertLinkClicked, this, [this](int row) { BtnConvLinkClick(row); });
    connect(FListView, &TJobListView::OutputButtonClicked, this,
            [this](int row, const QPoint& pos) { ShowOutputMenu(row, pos); });
    connect(FListView, &TJobListView::FilesDropped, this, [this](const QStringList& names) { AddDropped(names); });

    // The window's own column titles; the list's header shows them.
    const char* headerNames[] = {"LLSource", "LLLength", "LLSubtitles", "LLSize", "LLConvertTo"};
    const char* headerTexts[] = {"Source", "Length", "Subtitles", "Estimate Size", "Convert to..."};
    for (size_t i = 0; i < std::size(headerNames); ++i) {
        auto* label = new QLabel(QLatin1String(headerTexts[i]), this);
        label->setObjectName(QLatin1String(headerNames[i]));
        label->hide();
        FHeaderLabels.push_back(label);
    }
    SyncHeaders();

    auto* listButtons = new QHBoxLayout;
    FCSelectALL = new QCheckBox(this);
    FCSelectALL->setObjectName(QStringLiteral("CSelectALL"));
    connect(FCSelectALL, &QCheckBox::clicked, this, [this](bool on) { CSelectALLClick(on); });
    auto* selectAll =
        button("BtnSelectALL", QStringLiteral("Select all"), "edit-select-all", QStyle::SP_DialogApplyButton);
    auto* remove =
        button("BtnRemove", QStringLiteral("Remove selected"), "list-remove", QStyle::SP_DialogDiscardButton);
    auto* removeAll = button("BtnRemoveAll", QStringLiteral("Remove all"), "edit-clear", QStyle::SP_TrashIcon);
    connect(selectAll, &QPushButton::clicked, this, [this] { BtnSelectALLClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
    connect(removeAll, &QPushButton::clicked, this, [this] { BtnRemoveAllClick(); });
    listButtons->addWidget(FCSelectALL);
    listButtons->addWidget(selectAll);
    listButtons->addWidget(remove);
    listButtons->addWidget(removeAll);
    listButtons->addStretch(1);
    left->addLayout(listButtons);
    middle->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    FPreview = new TPreviewPanel(this);
    FPreview->setFixedWidth(352);
    FPreview->setFixedHeight(198);
    right->addWidget(FPreview);
    auto* playRow = new QHBoxLayout;
    auto* play = button("BtnPlay", QString(), "media-playback-start", QStyle::SP_MediaPlay);
    auto* pause = button("BtnPause", QString(), "media-playback-pause", QStyle::SP_MediaPause);
    play->setToolTip(QStringLiteral("Play"));
    pause->setToolTip(QStringLiteral("Pause"));
    pause->hide();
    connect(play, &QPushButton::clicked, this, [this] { BtnPlayClick(); });
    connect(pause, &QPushButton::clicked, this, [this] { BtnPauseClick(); });
    auto* slider = new TPositionSlider(this);
    slider->setObjectName(QStringLiteral("SliderPos"));
    slider->setRange(0, 1000);
    slider->OnPress = [this](int x) { SeekTo(x); };
    FSliderPos = slider;
    playRow->addWidget(play);
    playRow->addWidget(pause);
    playRow->addWidget(FSliderPos, 1);
    right->addLayout(playRow);
    auto* posRow = new QHBoxLayout;
    FLabelPos = new QLabel(QStringLiteral("00:00:00/00:00:00"), this);
    FLabelPos->setObjectName(QStringLiteral("LabelPos"));
    posRow->addWidget(FLabelPos);
    posRow->addStretch(1);
    FBtnMute = button("BtnMute", QString(), "audio-volume-high", QStyle::SP_MediaVolume);
    FBtnMute->setCheckable(true);
    connect(FBtnMute, &QPushButton::toggled, this, [this](bool down) {
        FBtnMute->setIcon(down ? QIcon::fromTheme(QStringLiteral("audio-volume-muted"),
                                                  style()->standardIcon(QStyle::SP_MediaVolumeMuted))
                               : QIcon::fromTheme(QStringLiteral("audio-volume-high"),
                                                  style()->standardIcon(QStyle::SP_MediaVolume)));
    });
    FBtnMute->setToolTip(QStringLiteral("Mute"));
    connect(FBtnMute, &QPushButton::clicked, this, [this](bool down) { BtnMuteClick(down); });
    FVolume = new TVolumeBar(this);
    FVolume->SetLevel(FVolumeLevel);
    FVolume->setToolTip(QStringLiteral("Volume"));
    connect(FVolume, &TVolumeBar::LevelChosen, this, [this](int level) { SetVolumeLevel(level); });
    auto* snap = button("BtnSnapShot", QString(), "camera-photo", QStyle::SP_DialogSaveButton);
    snap->setToolTip(QStringLiteral("Snapshot"));
    connect(snap, &QPushButton::clicked, this, [this] { BtnSnapShotClick(); });
    auto* help = button("BtnHelp", QString(), "help-contents", QStyle::SP_MessageBoxQuestion);
    help->setToolTip(QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(QLatin1String(kHelpPage))); });
    posRow->addWidget(FBtnMute);
    posRow->addWidget(FVolume);
    posRow->addWidget(snap);
    posRow->addWidget(help);
    right->addLayout(posRow);
    right->addStretch(1);
    middle->addLayout(right);
    top->addLayout(middle, 1);

    // Action list, edit buttons, Convert/Join and the time left.
    auto* bottom = new QHBoxLayout;
    auto* lJoin = new QLabel(QStringLiteral("Action Type:"), this);
    lJoin->setObjectName(QStringLiteral("LJoin"));
    FCJoin = new QComboBox(this);
    FCJoin->setObjectName(QStringLiteral("CJoin"));
    FCJoin->addItems(BuiltInActionEntries().mid(0, 3));
    FCJoin->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(FCJoin, &QComboBox::activated, this, [this](int index) { CJoinChange(index); });
    auto* editVideo =
        button("BtnEditVideo", QStringLiteral("EDIT VIDEO"), "video-x-generic", QStyle::SP_FileDialogDetailedView);
    auto* editAudio = button("BtnEditAudio", QStringLiteral("EDIT AUDIO"), "audio-x-generic", QStyle::SP_MediaVolume);
    // EDIT VIDEO and EDIT AUDIO open the edit dialogs for the selected row.
    connect(editVideo, &QPushButton::clicked, this, [this] {
        if (FList->Selected() >= 0 && OnEditVideo) {
            BtnPauseClick();
            OnEditVideo(FList->Selected());
        }
    });
    connect(editAudio, &QPushButton::clicked, this, [this] {
        if (FList->Selected() >= 0 && OnEditAudio)
            OnEditAudio(FList->Selected());
    });
    FLLeftTime = new QLabel(QStringLiteral("(Time Left: ---:--:--)"), this);
    FLLeftTime->setObjectName(QStringLiteral("LLeftTime"));
    FLLeftTime->hide();
    auto* convert = button("BtnStartConvert", QStringLiteral("Convert"), "system-run", QStyle::SP_MediaPlay);
    auto* join = button("BtnStartJoin", QStringLiteral("Join"), "system-run", QStyle::SP_MediaPlay);
    QFont strong = convert->font();
    strong.setBold(true);
    convert->setFont(strong);
    join->setFont(strong);
    convert->setMinimumWidth(120);
    join->setMinimumWidth(120);
    join->hide();
    connect(convert, &QPushButton::clicked, this, [this] { BtnStartConvertClick(); });
    connect(join, &QPushButton::clicked, this, [this] { BtnStartConvertClick(); });
    bottom->addWidget(lJoin);
    bottom->addWidget(FCJoin);
    bottom->addSpacing(12);
    bottom->addWidget(editVideo);
    bottom->addWidget(editAudio);
    bottom->addStretch(1);
    bottom->addWidget(FLLeftTime);
    bottom->addWidget(convert);
    bottom->addWidget(join);
    top->addLayout(bottom);

    // Names of the file dialogs, whose titles the language files translate.
    FDialogNames = new QObject(this);
    for (auto [name, title] : {std::pair{"OpenDialog", "Add File(s)"}, std::pair{"SaveDialog", "Save As"},
                               std::pair{"FolderDialog", "Select Folder"}, std::pair{"OpenSubtitle", "Subtitles"},
                               std::pair{"SavePicture", "Save Snapshot"}, std::pair{"OpenISO", "Select ISO File..."}}) {
        auto* o = new QObject(FDialogNames);
        o->setObjectName(QLatin1String(name));
        o->setProperty(kDialogTitleProperty, QLatin1String(title));
    }
}

QString TFMain::DialogTitle(const char* name) const
{
    QObject* o = FDialogNames ? FDialogNames->findChild<QObject*>(QLatin1String(name)) : nullptr;
    return o ? o->property(kDialogTitleProperty).toString() : QString();
}

void TFMain::SyncHeaders()
{
    QStringList titles;
    for (QLabel* l : FHeaderLabels)
        titles << l->text();
    FModel->SetHeaders(titles);
}

void TFMain::RegisterWindow(const QString& prefix, QWidget* window, std::function<void()> translated)
{
    FWindows.push_back({prefix, window, std::move(translated)});
}

void TFMain::Start(const QStringList& files)
{
    // Watermark start values, then the stored settings.
    FSettings.WatermarkOn = true;
    FSettings.WatermarkText = kDefaultWatermarkText;
    LoadSettings(*FStore, FSettings, FMenus);
    FList->Default = FSettings.Default;
    FList->SaveAsk = FSettings.SaveAsk;
    FMSaveAsk->setChecked(FSettings.SaveAsk);
    FBtnMute->setChecked(FSettings.Mute);
    FRenderer->Settings = FSettings.Subtitles;
    FRenderer->NapisyCzasChange();
    CheckActions(FMDefaultConversion, FMenus.DefaultConversion);
    OpenLang(QStringLiteral("Start"));
    OpenLang(QString::fromStdString(FSettings.Language));
    FStarted = true;
    QStringList existing;
    for (const QString& f : files)
        if (QFileInfo(f).isFile())
            existing << QFileInfo(f).absoluteFilePath();
    AddFiles(existing);
}

// ---- adding, removing, selecting -------------------------------------------------------------------

void TFMain::SyncList()
{
    if (FModel->rowCount() != FList->Count())
        FModel->Reload();
    int sel = FList->Selected();
    QModelIndexList rows = FListView->selectionModel()->selectedRows();
    int shown = rows.isEmpty() ? -1 : rows.first().row();
    if (sel != shown) {
        QSignalBlocker block(FListView->selectionModel());
        if (sel >= 0)
            FListView->selectRow(sel);
        else
            FListView->clearSelection();
        FListView->viewport()->update();
    }
}

void TFMain::RepaintList()
{
    FModel->Repaint();
    FListView->viewport()->update();
}

void TFMain::AddFiles(const QStringList& files)
{
    std::vector<std::string> paths;
    for (const QString& f : files)
        paths.push_back(f.toStdString());
    FList->AddFiles(paths);
    SyncList();
    ListViewSelectItem();
}

void TFMain::AddDropped(const QStringList& names)
{
    // From the last dropped name to the first, existing files only, as the job list takes them; added
    // through AddFiles so the window keeps answering during a large drop.
    QStringList files;
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        if (it->size() <= 4096 && QFileInfo(*it).isFile())
            files << *it;
    AddFiles(files);
}

void TFMain::BtnAddFileClick()
{
    QStringList files = FDialogs->OpenFiles(this, DialogTitle("OpenDialog"), AddFileFilter());
    if (!files.isEmpty())
        AddFiles(files);
}

void TFMain::BtnAddFolderClick()
{
    QString folder = FDialogs->Folder(this, DialogTitle("FolderDialog"));
    if (!folder.isEmpty())
        AddFolder(folder);
}

void TFMain::AddFolder(const QString& folder)
{
    // The folder is searched on another thread; the window keeps answering meanwhile.
    auto search = std::async(std::launch::async, [f = folder.toStdString()] { return TJobList::FolderMediaFiles(f); });
    while (search.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QStringList files;
    for (const std::string& f : search.get())
        files << Q(f);
    AddFiles(files);
}

void TFMain::BtnRemoveClick()
{
    FList->RemoveSelected();
    SyncList();
    ListViewSelectItem();
}

void TFMain::BtnRemoveAllClick()
{
    FList->RemoveAll();
    SyncList();
    ListViewSelectItem();
}

void TFMain::BtnSelectALLClick()
{
    FCSelectALL->setChecked(true);
    FList->SelectAll();
    RepaintList();
    UpdateControls();
}

void TFMain::CSelectALLClick(bool checked)
{
    FList->SetAllChecked(checked);
    RepaintList();
    UpdateControls();
}

void TFMain::ListViewSelectItem()
{
    QModelIndexList rows = FListView->selectionModel()->selectedRows();
    FList->Select(rows.isEmpty() ? -1 : rows.first().row());
    int row = FList->Selected();
    if (row >= 0 && OnLoadIntoDialogs)
        OnLoadIntoDialogs(row);
    UpdateControls();
    RepaintList();
}

void TFMain::UpdateControls()
{
    FList->PreviewStopped = FPlayer ? FPlayer->Stopped() : true;
    ApplyControls(FList->UpdateControls());
}

void TFMain::ApplyControls(const TControlState& s)
{
    FCJoin->setEnabled(s.ActionListEnabled);
    Button("BtnStartJoin")->setVisible(s.JoinVisible);
    Button("BtnStartConvert")->setVisible(s.ConvertVisible);
    Button("BtnStartConvert")->setEnabled(s.ConvertEnabled);
    Button("BtnStartJoin")->setEnabled(s.JoinEnabled);
    Button("BtnRemove")->setEnabled(s.RemoveSelectedEnabled);
    Button("BtnRemoveAll")->setEnabled(s.RemoveAllEnabled);
    Button("BtnSelectALL")->setEnabled(s.SelectAllEnabled);
    FLLeftTime->setVisible(s.TimeLeftVisible && FList->BatchRunning);
    Button("BtnEditAudio")->setEnabled(s.EditAudioEnabled);
    Button("BtnEditVideo")->setEnabled(s.EditVideoEnabled);
    Button("BtnPlay")->setEnabled(s.PlayEnabled);
    FSliderPos->setEnabled(s.PositionEnabled);
    if (s.StopAndClearPreview)
        StopPreview();
    if (s.SnapshotEnabled)
        Button("BtnSnapShot")->setEnabled(*s.SnapshotEnabled);
    if (s.PauseVisible) {
        Button("BtnPause")->setVisible(*s.PauseVisible);
        Button("BtnPlay")->setVisible(!*s.PauseVisible);
    }
    if (s.PositionText) {
        FLabelPos->setText(Q(*s.PositionText));
        FSliderPos->setValue(0);
        FPreview->ClearFrame();
    }
    if (!FList->BatchRunning)
        FPreview->SetContentVisible(s.PreviewVisible);
}

void TFMain::EditSubClick(int row)
{
    if (row < 0 || row >= FList->Count())
        return;
    QString file = FDialogs->OpenFile(
        this, DialogTitle("OpenSubtitle"),
        QStringLiteral("Teksty do Filmów (*.txt *.sub *.srt *.ssa *.smi *.ass);;Wszystkie Pliki (*)"));
    if (file.isEmpty())
        return;
    FList->SetSubtitleFile(row, file.toStdString());
    RepaintList();
}

void TFMain::CheckSubClick(int row)
{
    if (row < 0 || row >= FList->Count())
        return;
    FList->SetSubtitleOn(row, !FList->GetOneFile(row).SubtitleOn);
    RepaintList();
}

void TFMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFMain::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    event->acceptProposedAction();
    AddDropped(names);
}

// ---- preview ---------------------------------------------------------------------------------------

int64_t TFMain::TotalMs() const
{
    return FPlayer ? FPlayer->DurationMs() : 0;
}

void TFMain::StopPreview()
{
    if (FPlayer && !FPlayer->Stopped())
        FPlayer->Stop();
    FList->PreviewStopped = true;
    Button("BtnPause")->hide();
    Button("BtnPlay")->show();
}

void TFMain::ApplyVolume()
{
    FPlayer->SetVolume(FBtnMute->isChecked() ? 0 : FVolumeLevel * 2000);
}

void TFMain::BtnPlayClick()
{
    if (FList->BatchRunning)
        return;
    if (FPlayer->Paused()) {
        FPreview->ShowPlayer();
        FPlayer->Play();
        Button("BtnPlay")->hide();
        Button("BtnPause")->show();
        return;
    }
    int row = FList->Selected();
    if (row < 0)
        return;
    FPlayer->Stop();
    FSliderPos->setValue(0);
    if (!FPlayer->Open(FList->GetOneFile(row))) {
        UpdateControls();
        return;
    }
    int64_t total = FPlayer->DurationMs();
    FLabelPos->setText(QStringLiteral("00:00:00/") + Q(DurationText(total)));
    FSliderPos->setEnabled(total > 0);
    ApplyVolume();
    FPreview->ShowPlayer();
    FPlayer->Play();
    FList->PreviewStopped = false;
    Button("BtnPlay")->hide();
    Button("BtnPause")->show();
    Button("BtnSnapShot")->setEnabled(true);
    if (FList->GetOneFile(row).IsAudioCD)
        FPlayer->Seek(0);
}

void TFMain::BtnPauseClick()
{
    if (FPlayer->Stopped())
        return;
    FPlayer->Pause();
    Button("BtnPlay")->show();
    Button("BtnPause")->hide();
}

void TFMain::TimerPositionTimer()
{
    if (FList->BatchRunning || !FPlayer || FPlayer->Stopped() || FPlayer->Paused())
        return;
    int64_t total = FPlayer->DurationMs();
    int64_t pos = FPlayer->PositionMs();
    FLabelPos->setText(Q(DurationText(pos)) + QLatin1Char('/') + Q(DurationText(total)));
    if (total > 0)
        FSliderPos->setValue(static_cast<int>(pos * FSliderPos->maximum() / total));
}

void TFMain::SeekTo(int sliderX)
{
    if (FPlayer->Stopped() || FSliderPos->width() <= 0)
        return;
    int64_t total = FPlayer->DurationMs();
    int64_t target = total * std::clamp(sliderX, 0, FSliderPos->width()) / FSliderPos->width();
    FPlayer->Seek(target);
    if (total > 0)
        FSliderPos->setValue(static_cast<int>(target * FSliderPos->maximum() / total));
}

void TFMain::SetVolumeLevel(int level)
{
    FVolumeLevel = std::clamp(level, 1, 5);
    FVolume->SetLevel(FVolumeLevel);
    if (!FBtnMute->isChecked())
        FPlayer->SetVolume((FVolumeLevel - 1) * 2000 + 2000);
}

void TFMain::BtnMuteClick(bool down)
{
    FBtnMute->setChecked(down);
    FSettings.Mute = down;
    if (down) {
        FPlayer->SetVolume(0);
    } else {
        FPlayer->SetVolume(FVolumeLevel * 2000);
        FVolume->SetLevel(FVolumeLevel);
    }
}

QString TFMain::SaveSnapshot(const QImage& picture, const QString& name)
{
    if (picture.isNull() || picture.width() <= 0 || name.isEmpty())
        return {};
    if (QFileInfo(name).suffix().compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0)
        return picture.save(name, "BMP") ? name : QString();
    QString file = name;
    if (!file.toUpper().contains(QStringLiteral(".JPG")))
        file += QStringLiteral(".jpg");
    return picture.convertToFormat(QImage::Format_RGB32).save(file, "JPEG") ? file : QString();
}

void TFMain::BtnSnapShotClick()
{
    QImage picture = FPlayer->Snapshot();
    if (picture.isNull() || picture.width() <= 0)
        return;
    QString name = FDialogs->SaveFile(this, DialogTitle("SavePicture"), QString(),
                                      QStringLiteral("JPEG Image File (*.jpg);;Bitmaps (*.bmp)"));
    SaveSnapshot(picture, name);
}

// ---- close -----------------------------------------------------------------------------------------

void TFMain::closeEvent(QCloseEvent* event)
{
    if (!FClosed) {
        FClosed = true;
        StopPreview();
        StopEngine();
        SaveSettings();
    }
    QMainWindow::closeEvent(event);
}

void TFMain::SaveSettings()
{
    FSettings.Default = FList->Default;
    FSettings.SaveAsk = FMSaveAsk->isChecked();
    FSettings.Mute = FBtnMute->isChecked();
    FSettings.Language = FLanguage.toStdString();
    FSettings.Subtitles = FRenderer->Settings;
    SaveReg(*FStore, FSettings);
    FStore->Sync();
}
