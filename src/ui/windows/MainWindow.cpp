// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/MainWindow.h"

#include "base/FreedMemory.h"
#include "batch/BatchDriver.h"
#include "batch/QtMainThread.h"
#include "engine/AVConverter.h"
#include "ffmpeg/AVLib.h"
#include "jobs/JobList.h"
#include "jobs/MediaExtensions.h"
#include "profiles/AVProfile.h"
#include "profiles/ExtraTargets.h"
#include "profiles/OwnTargets.h"
#include "jobs/OutputChoice.h"
#include "texts/Messages.h"
#include "texts/TextFormats.h"
#include "settings/SettingsStore.h"
#include "subtitles/SubtitleRenderer.h"
#include "texts/TextFormats.h"
#include "ui/widgets/IconButton.h"
#include "ui/windows/AboutWindow.h"
#include "ui/windows/Dialogs.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListPanel.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/Languages.h"
#include "ui/windows/MainMenus.h"
#include "ui/windows/PreviewController.h"
#include "ui/windows/QtFrontEnd.h"
#include "ui/windows/SoundPlayer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <future>

namespace {

QString Q(const std::string& s)
{
    // Reads the bytes as UTF-8.
    return QString::fromStdString(s);
}

// "*.avi *.mkv ..." for the extensions, each once (Qt's file dialog matches them in any case).
QString Patterns(const std::vector<std::string>& extensions)
{
    // Extensions are lower-cased: {"AVI", "mkv"} gives "*.avi *.mkv".
    QStringList patterns;
    for (const std::string& ext : extensions)
        patterns << QStringLiteral("*.") + Q(ext).toLower();
    return patterns.join(QLatin1Char(' '));
}

QString Filter(const std::string& name, const QString& patterns)
{
    // The "Name (patterns)" form Qt's file dialogs parse: "Video" and "*.avi" give "Video
    // (*.avi)".
    return Q(name) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

}  // namespace

TFMain::TFMain(TMainOptions options) : FOptions(std::move(options))
{
    setObjectName(QStringLiteral("FMain"));
    // Options may supply their own dialogs and language folders; otherwise the defaults are built
    // here.
    FDialogs = FOptions.Dialogs ? FOptions.Dialogs : std::make_shared<TDialogs>();
    FLangFolders = FOptions.LangFolders.isEmpty() ? LanguageFolders() : FOptions.LangFolders;
    FStore = FOptions.SettingsFile.isEmpty() ? std::make_unique<TSettingsStore>()
                                             : std::make_unique<TSettingsStore>(FOptions.SettingsFile);

    FCatalogue = std::make_unique<TAVProfileList>();
    LoadOfferedTargets(*FCatalogue);
    // A damaged own-targets file does not stop start-up: the offered targets stay loaded and the
    // error text is kept for a message.
    try {
        LoadOwnTargets(*FCatalogue, OwnTargetsFile());
    } catch (const EOwnTargetsDamaged& e) {
        FOwnTargetsDamage = e.what();
    }
    // Construction order follows the references: the front end needs this window, the list needs
    // the front end and the catalogue, and the driver needs the list, engine, front end, settings
    // and renderer.
    FFront = std::make_unique<TQtFrontEnd>(*this);
    FList = std::make_unique<TJobList>(*FFront, *FCatalogue);
    FEngine = std::make_unique<TAVConverter>();
    FRenderer = std::make_unique<TSubtitleRenderer>();
    FDriver = std::make_unique<TBatchDriver>(*FList, *FEngine, *FFront, FSettings, *FRenderer, QtMainThreadInvoker());
    FDriver->OnBatchEnded = [this] { BatchEnded(); };
    FSounds = new TSoundPlayer(this);
    FSounds->Enabled = FOptions.Sounds;

    FList->BatchRunning = false;
    if (!FOwnTargetsDamage.empty())
        QTimer::singleShot(0, this, [this] {
            FFront->ShowMessage(FillIn(FList->Messages[msgOwnTargetsDamaged], {OwnTargetsFile(), FOwnTargetsDamage}));
        });
    const QString title = QStringLiteral("Movelta PRO ") + QLatin1String(kProgramVersion);
    setWindowTitle(title);
    // The same text as the window's own title, so that the desktop does not add it a second time.
    QApplication::setApplicationDisplayName(title);
    CreateControls();
    FMainMenus = new TMainMenus(this);
    ConnectMenus();
    BuildConvertMenus();

    FInfo = new TFormInfo(this);
    FAbout = new TAboutWindow(QLatin1String(kProgramVersion), this);
    // Each window is registered with the prefix its language-file sections use.
    RegisterWindow(QStringLiteral("Info"), FInfo);
    RegisterWindow(QStringLiteral("About"), FAbout);
    // Needs FInfo and FAbout, so it runs after they are created.
    ApplyMessageTexts();

    FTimerListLeft.setInterval(500);
    // The list time-left timer is only configured here and is not started. The position timer
    // starts at once; TimerPositionTimer does nothing while a batch runs.
    connect(&FTimerListLeft, &QTimer::timeout, this, [this] { UpdateListTimeLeft(); });
    FTimerPosition.setInterval(250);
    connect(&FTimerPosition, &QTimer::timeout, this, [this] { TimerPositionTimer(); });
    FTimerPosition.start();
    setAcceptDrops(true);
    // A starting size; RestorePlace, called from Start, replaces it when a place was stored.
    resize(DefaultSize());
    UpdateControls();
}

TFMain::~TFMain()
{
    // The driver and the parallel runner are dropped explicitly, after the engine has stopped and
    // before the members they were built on are destroyed.
    StopEngine();
    FParallel.reset();
    FDriver.reset();
}

QSize TFMain::DefaultSize() const
{
    // 1100 x 560, or the screen's free area when that is smaller.
    QSize size(1100, 560);
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size());
    return size;
}

void TFMain::RestorePlace()
{
    const TSettingsStore& store = *FStore;
    // The volume is restored even when no window size was stored.
    if (store.ValueExists(QStringLiteral("VolumeLevel")))
        FPreview->SetVolumeLevel(store.ReadInteger(QStringLiteral("VolumeLevel")));
    // Without both a stored width and height the window keeps its default size and position.
    if (!store.ValueExists(QStringLiteral("WindowWidth")) || !store.ValueExists(QStringLiteral("WindowHeight")))
        return;
    QRect place(store.ReadInteger(QStringLiteral("WindowLeft")), store.ReadInteger(QStringLiteral("WindowTop")),
                store.ReadInteger(QStringLiteral("WindowWidth")), store.ReadInteger(QStringLiteral("WindowHeight")));
    // A place from a larger screen (or one no longer attached) is fitted into this one.
    if (const QScreen* s = screen()) {
        const QRect free = s->availableGeometry();
        // Shrunk to the free area, then grown to at least minimumSizeHint: a stored 2560 x 1400 on
        // a free area of 1920 x 1040 becomes 1920 x 1040.
        place.setSize(place.size().boundedTo(free.size()).expandedTo(minimumSizeHint()));
        if (!free.intersects(place))
            place.moveTopLeft(free.topLeft());
    }
    resize(place.size());
    move(place.topLeft());
    // Maximising after placing means that un-maximising returns to the stored place.
    if (store.ReadBool(QStringLiteral("WindowMaximized")))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFMain::SavePlace()
{
    // While maximised the normal geometry is stored, so the next start places the window at its
    // un-maximised size and then maximises it again.
    const QRect place = isMaximized() ? normalGeometry() : QRect(pos(), size());
    FStore->WriteInteger(QStringLiteral("WindowLeft"), place.x());
    FStore->WriteInteger(QStringLiteral("WindowTop"), place.y());
    FStore->WriteInteger(QStringLiteral("WindowWidth"), place.width());
    FStore->WriteInteger(QStringLiteral("WindowHeight"), place.height());
    FStore->WriteBool(QStringLiteral("WindowMaximized"), isMaximized());
    FStore->WriteInteger(QStringLiteral("VolumeLevel"), FPreview->VolumeLevel());
}

void TFMain::StopEngine()
{
    // The engine hands its events to this thread and waits for them: keep them flowing until the
    // batch has ended, then wait for the worker.
    if (!FEngine)
        return;
    FEngine->Stop();
    if (FParallel)
        FParallel->StopAll();
    QElapsedTimer waited;
    waited.start();
    // At most 30 seconds. Each pass sends Stop again and hands at most 20 ms to the event queue,
    // so the engine's queued events are delivered.
    while (Converting() && waited.elapsed() < 30000) {
        FEngine->Stop();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // CancelAfterJobStep and then WaitFor; WaitFor runs after the wait whether or not Converting()
    // ended.
    FDriver->CancelAfterJobStep();
    FEngine->WaitFor();
}

QPushButton* TFMain::Button(const char* name) const
{
    // findChild searches all descendants, so this also finds buttons created inside the panels. It
    // returns null when no button has that name.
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

    // Add buttons (the DVD and CD buttons open the drive menus).
    auto* adds = new QHBoxLayout;
    // The objectNames double as the "_Button" keys for translation and as the names Button() looks
    // buttons up by.
    auto* addFile = IconButton("BtnAddFile", QStringLiteral("Add File(s)"), "document-open", QStyle::SP_FileIcon, this);
    auto* addFolder =
        IconButton("BtnAddFolder", QStringLiteral("Add Folder(s)"), "folder-open", QStyle::SP_DirOpenIcon, this);
    auto* addDvd =
        IconButton("BtnAddDVD", QStringLiteral("Add DVD"), "media-optical-dvd", QStyle::SP_DriveDVDIcon, this);
    auto* addCd = IconButton("BtnAddCD", QStringLiteral("Add CD"), "media-optical-audio", QStyle::SP_DriveCDIcon, this);
    connect(addFile, &QPushButton::clicked, this, [this] { BtnAddFileClick(); });
    connect(addFolder, &QPushButton::clicked, this, [this] { BtnAddFolderClick(); });
    for (QPushButton* b : {addFile, addFolder, addDvd, addCd})
        adds->addWidget(b);
    adds->addStretch(1);
    top->addLayout(adds);

    // Job list and preview side by side.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    FListPanel = new TJobListPanel(*FList, this);
    // Stretch 2 against the preview's 1: the list takes two thirds of the spare width.
    middle->addWidget(FListPanel, 2);
    TJobListView* view = FListPanel->View();
    connect(FListPanel, &TJobListPanel::SelectionChanged, this, [this] { ListViewSelectItem(); });
    // The row number is ignored: checking any row can change which buttons are enabled, so all
    // controls are recomputed.
    connect(FListPanel, &TJobListPanel::CheckChanged, this, [this](int) {
        UpdateControls();
        RepaintList();
    });
    connect(FListPanel, &TJobListPanel::AllCheckedClicked, this, [this](bool on) { CSelectALLClick(on); });
    connect(FListPanel, &TJobListPanel::SelectAllClicked, this, [this] { BtnSelectALLClick(); });
    connect(FListPanel, &TJobListPanel::RemoveClicked, this, [this] { BtnRemoveClick(); });
    connect(FListPanel, &TJobListPanel::RemoveAllClicked, this, [this] { BtnRemoveAllClick(); });
    connect(view, &TJobListView::SubtitleLinkClicked, this, [this](int row) { EditSubClick(row); });
    connect(view, &TJobListView::SubtitleCheckClicked, this, [this](int row) { CheckSubClick(row); });
    connect(view, &TJobListView::ConvertLinkClicked, this, [this](int row) { BtnConvLinkClick(row); });
    connect(view, &TJobListView::OutputButtonClicked, this,
            [this](int row, const QPoint& pos) { ShowOutputMenu(row, pos); });
    connect(view, &TJobListView::FilesDropped, this, [this](const QStringList& names) { AddDropped(names); });
    connect(view, &TJobListView::DeletePressed, this, [this] { RemoveSelectedRow(); });

    // The player is moved out of FOptions, so this construction can happen only once.
    FPreview = new TPreviewController(std::move(FOptions.Player), this);
    middle->addWidget(FPreview, 1);
    connect(FPreview, &TPreviewController::PlayClicked, this, [this] { BtnPlayClick(); });
    connect(FPreview, &TPreviewController::PauseClicked, this, [this] { BtnPauseClick(); });
    connect(FPreview, &TPreviewController::SliderPressed, this, [this](int x) { SeekTo(x); });
    connect(FPreview, &TPreviewController::VolumeChosen, this, [this](int level) { SetVolumeLevel(level); });
    connect(FPreview, &TPreviewController::MuteClicked, this, [this](bool down) { BtnMuteClick(down); });
    connect(FPreview, &TPreviewController::SnapshotClicked, this, [this] { BtnSnapShotClick(); });
    connect(FPreview, &TPreviewController::HelpClicked, this, [this] { BtnHelpClick(); });
    top->addLayout(middle, 1);

    // Action list, edit buttons, Convert/Join and the time left.
    auto* bottom = new QHBoxLayout;
    auto* lJoin = new QLabel(QStringLiteral("Action Type:"), this);
    lJoin->setObjectName(QStringLiteral("LJoin"));
    FCJoin = new QComboBox(this);
    FCJoin->setObjectName(QStringLiteral("CJoin"));
    // Only the first three action entries are offered here.
    FCJoin->addItems(BuiltInActionEntries().mid(0, 3));
    FCJoin->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires on the user's choice only, not when the index is set in code.
    connect(FCJoin, &QComboBox::activated, this, [this](int index) { CJoinChange(index); });
    auto* editVideo = IconButton("BtnEditVideo", QStringLiteral("EDIT VIDEO"), "video-x-generic",
                                 QStyle::SP_FileDialogDetailedView, this);
    auto* editAudio =
        IconButton("BtnEditAudio", QStringLiteral("EDIT AUDIO"), "audio-x-generic", QStyle::SP_MediaVolume, this);
    // EDIT VIDEO and EDIT AUDIO open the edit dialogs for the selected row.
    connect(editVideo, &QPushButton::clicked, this, [this] {
        // The callbacks may be unset, so each is checked; the preview is paused before the video
        // editor opens.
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
    // Hidden at first; ApplyControls shows it only while a batch runs.
    FLLeftTime->hide();
    FLListLeftTime = new QLabel(this);
    FLListLeftTime->setObjectName(QStringLiteral("LListLeftTime"));
    FLListLeftTime->hide();
    auto* convert = IconButton("BtnStartConvert", QStringLiteral("Convert"), "system-run", QStyle::SP_MediaPlay, this);
    auto* join = IconButton("BtnStartJoin", QStringLiteral("Join"), "system-run", QStyle::SP_MediaPlay, this);
    QFont strong = convert->font();
    strong.setBold(true);
    convert->setFont(strong);
    join->setFont(strong);
    convert->setMinimumWidth(120);
    join->setMinimumWidth(120);
    // Convert and Join share one handler. ApplyControls decides which of the two is visible.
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
    bottom->addWidget(FLListLeftTime);
    bottom->addWidget(convert);
    bottom->addWidget(join);
    top->addLayout(bottom);
    // Both Return keys, the main one and the keypad's Enter, start the batch.
    for (QKeySequence keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { StartFromKeyboard(); });

    // Names of the file dialogs, whose titles the language files translate.
    FDialogNames = new QObject(this);
    for (auto [name, title] : {std::pair{"OpenDialog", "Add File(s)"}, std::pair{"SaveDialog", "Save As"},
                               std::pair{"FolderDialog", "Select Folder"}, std::pair{"OpenSubtitle", "Subtitles"},
                               std::pair{"SavePicture", "Save Snapshot"}, std::pair{"OpenISO", "Select ISO File..."},
                               std::pair{"SaveJobList", "Save Job List"}, std::pair{"OpenJobList", "Open Job List"}}) {
        // Each name is a plain QObject under the window, so TranslateForm's findChildren finds it
        // and replaces the dialog-title property. The English title stays when a language has no
        // entry.
        auto* o = new QObject(FDialogNames);
        o->setObjectName(QLatin1String(name));
        o->setProperty(kDialogTitleProperty, QLatin1String(title));
    }
}

void TFMain::ApplyMessageTexts()
{
    const TMessages& m = FList->Messages;
    FInfo->DvdDevice = m[msgDvdDevice];
    // The FFmpeg licence message has the library's version and licence filled into its
    // placeholders.
    FAbout->SetLicenceTexts(Q(m[msgLicence]), Q(FillIn(m[msgFFmpegLicence], {FFmpegVersion(), FFmpegLicence()})));
}

QString TFMain::DialogTitle(const char* name) const
{
    // An unknown name, or a call before CreateControls, gives an empty title.
    QObject* o = FDialogNames ? FDialogNames->findChild<QObject*>(QLatin1String(name)) : nullptr;
    return o ? o->property(kDialogTitleProperty).toString() : QString();
}

void TFMain::RegisterWindow(const QString& prefix, QWidget* window, std::function<void()> translated)
{
    FWindows.push_back({prefix, window, std::move(translated)});
}

// Watermark defaults are set before LoadSettings, so stored values override them.
void TFMain::Start(const QStringList& files)
{
    // Watermark start values, then the stored settings.
    FSettings.WatermarkOn = true;
    FSettings.WatermarkText = kDefaultWatermarkText;
    LoadSettings(*FStore, FSettings, FMenus);
    FList->Default = FSettings.Default;
    FList->SaveAsk = FSettings.SaveAsk;
    // This setChecked also emits the action's toggled signal.
    FMainMenus->SaveAsk()->setChecked(FSettings.SaveAsk);
    FMainMenus->CheckConversionsAtOnce(FSettings.ConversionsAtOnce);
    FMainMenus->CheckWhenDone(int(FSettings.WhenDone));
    Button("BtnMute")->setChecked(FSettings.Mute);
    FRenderer->Settings = FSettings.Subtitles;
    FRenderer->NapisyCzasChange();
    // The place is restored only after the settings are loaded.
    RestorePlace();
    TMainMenus::Check(FMainMenus->DefaultConversionMenu(), FMenus.DefaultConversion);
    OpenLang(QStringLiteral("Start"));
    // The stored language is loaded last, so its texts are the ones that remain.
    OpenLang(QString::fromStdString(FSettings.Language));
    // Only names that are existing regular files are added, made absolute; folders and missing
    // names are dropped.
    QStringList existing;
    for (const QString& f : files)
        if (QFileInfo(f).isFile())
            existing << QFileInfo(f).absoluteFilePath();
    AddFiles(existing);
}

// ---- adding, removing, selecting -------------------------------------------------------------------

void TFMain::SyncList()
{
    FListPanel->Sync();
}

void TFMain::RepaintList()
{
    FListPanel->Repaint();
}

void TFMain::AddFiles(const QStringList& files)
{
    std::vector<std::string> paths;
    bool disc = false;  // a CD image replaces the list, perhaps with as many rows
    for (const QString& f : files) {
        paths.push_back(f.toStdString());
        // Once one file is a CD image, the flag stays set for the rest of the batch.
        disc = disc || TJobList::IsCdImage(paths.back());
    }
    FList->AddFiles(paths);
    if (disc)
        FListPanel->Model()->Reload();
    SyncList();
    ListViewSelectItem();
}

void TFMain::AddDropped(const QStringList& names)
{
    // In the order dropped, folders as their media files; added through AddFiles so the window keeps
    // answering during a large drop.
    std::vector<std::string> paths;
    for (const QString& name : names)
        if (name.size() <= 4096)
            paths.push_back(name.toStdString());
    // paths is copied into the lambda, so the worker thread reads its own copy.
    AddFiles(SearchAside([paths] { return TJobList::DroppedMediaFiles(paths); }));
}

QStringList TFMain::SearchAside(const std::function<std::vector<std::string>()>& search)
{
    // The disk is searched on another thread; the window keeps answering meanwhile.
    auto result = std::async(std::launch::async, search);
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QStringList files;
    // get() rethrows any exception the search threw.
    for (const std::string& f : result.get())
        files << Q(f);
    return files;
}

QString TFMain::FileFilter(TFileKind kind) const
{
    const TMessages& m = FList->Messages;
    const QString cd = QStringLiteral("*.cue *.toc");
    switch (kind) {
    // The combined media filter comes first, so the dialog starts with video and audio files both
    // shown. Filter names come from Messages, so they follow the language.
    case fkMedia: {
        const QString video = Patterns(VideoExtensions()), audio = Patterns(AudioExtensions());
        return QStringList{Filter(m[msgMediaFilter], video + QLatin1Char(' ') + audio),
                           Filter(m[msgVideoFilter], video), Filter(m[msgAudioFilter], audio),
                           Filter(m[msgCdImageFilter], cd), Filter(m[msgAllFilesFilter], QStringLiteral("*"))}
            .join(QStringLiteral(";;"));
    }
    case fkSubtitles:
        return Filter(m[msgSubtitleFilter], QStringLiteral("*.txt *.sub *.srt *.ssa *.smi *.ass")) +
               QStringLiteral(";;") + Filter(m[msgAllFilesFilter], QStringLiteral("*"));
    case fkCdImage:
        return Filter(m[msgCdImageFilter], cd);
    case fkIso:
        return Filter(m[msgIsoFilter], QStringLiteral("*.iso"));
    case fkPicture:
        return Filter(m[msgJpegFilter], QStringLiteral("*.jpg")) + QStringLiteral(";;") +
               Filter(m[msgBitmapFilter], QStringLiteral("*.bmp"));
    }
    // Reached only for a value outside the switch, giving no filter.
    return {};
}

void TFMain::BtnAddFileClick()
{
    QStringList files = FDialogs->OpenFiles(this, DialogTitle("OpenDialog"), FileFilter(fkMedia));
    // A cancelled dialog returns an empty list, and nothing is added.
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
    // The folder is copied into the lambda as a std::string before the worker thread starts.
    AddFiles(SearchAside([f = folder.toStdString()] { return TJobList::FolderMediaFiles(f); }));
}

void TFMain::BtnRemoveClick()
{
    FList->RemoveSelected();
    SyncList();
    ListViewSelectItem();
}

void TFMain::RemoveSelectedRow()
{
    const int row = FList->Selected();
    // Does nothing when no row is selected or the selected row is converting.
    if (row < 0 || FList->GetOneFile(row).Converting)
        return;
    FList->RemoveRow(row);
    // The row that moved up into the removed place is selected: with rows 0 to 4, removing 2
    // selects 2 and removing 4 selects 3. An emptied list selects -1.
    FList->Select(std::min(row, FList->Count() - 1));
    SyncList();
    if (FList->Selected() >= 0)
        FListPanel->View()->setCurrentIndex(FListPanel->Model()->index(FList->Selected(), TJobListModel::colSource));
    ListViewSelectItem();
}

void TFMain::StartFromKeyboard()
{
    // The keyboard start follows the same rules as the buttons: only a visible, enabled Convert or
    // Join starts anything.
    for (const char* name : {"BtnStartConvert", "BtnStartJoin"}) {
        QPushButton* button = Button(name);
        if (!button->isHidden() && button->isEnabled()) {
            BtnStartConvertClick();
            return;
        }
    }
}

void TFMain::BtnRemoveAllClick()
{
    FList->RemoveAll();
    SyncList();
    ListViewSelectItem();
}

void TFMain::BtnSelectALLClick()
{
    FListPanel->SetAllChecked(true);
    // Sets the panel's check box and selects every row in the list.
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
    // The panel's selection becomes the list's.
    FList->Select(FListPanel->SelectedRow());
    int row = FList->Selected();
    if (row >= 0 && OnLoadIntoDialogs)
        OnLoadIntoDialogs(row);
    // The selected job's first picture, unless the preview already holds that job.
    if (row >= 0 && !FList->BatchRunning && !FList->GetOneFile(row).Converting &&
        (FPreviewJob != &FList->GetOneFile(row) || (FPreview->Stopped() && !FPreview->Player().Paused()))) {
        FPreviewJob = &FList->GetOneFile(row);
        // PreviewStopped is cleared only when the picture was actually shown.
        if (FPreview->ShowFirstPicture(*FPreviewJob))
            FList->PreviewStopped = false;
    }
    if (row < 0)
        FPreviewJob = nullptr;
    UpdateControls();
    RepaintList();
}

void TFMain::UpdateControls()
{
    // Refreshed before the list computes the control state, which depends on it. Without a preview
    // the preview counts as stopped.
    FList->PreviewStopped = FPreview ? FPreview->Stopped() : true;
    ApplyControls(FList->UpdateControls());
}

void TFMain::ApplyControls(const TControlState& s)
{
    // Opening a job list is blocked while a batch runs.
    FMainMenus->OpenJobList()->setEnabled(!FList->BatchRunning);
    FCJoin->setEnabled(s.ActionListEnabled);
    Button("BtnStartJoin")->setVisible(s.JoinVisible);
    Button("BtnStartConvert")->setVisible(s.ConvertVisible);
    Button("BtnStartConvert")->setEnabled(s.ConvertEnabled);
    Button("BtnStartJoin")->setEnabled(s.JoinEnabled);
    FListPanel->ApplyControls(s);
    // The time left shows only when the state asks for it and a batch is actually running.
    FLLeftTime->setVisible(s.TimeLeftVisible && FList->BatchRunning);
    Button("BtnEditAudio")->setEnabled(s.EditAudioEnabled);
    Button("BtnEditVideo")->setEnabled(s.EditVideoEnabled);
    if (s.StopAndClearPreview)
        FList->PreviewStopped = true;
    FPreview->ApplyControls(s, FList->BatchRunning);
}

void TFMain::EditSubClick(int row)
{
    // The row arrives from a view signal and is checked against the list's size before use.
    if (row < 0 || row >= FList->Count())
        return;
    QString file = FDialogs->OpenFile(this, DialogTitle("OpenSubtitle"), FileFilter(fkSubtitles));
    // A cancelled dialog leaves the row's subtitle as it was.
    if (file.isEmpty())
        return;
    FList->SetSubtitleFile(row, file.toStdString());
    RepaintList();
}

void TFMain::CheckSubClick(int row)
{
    if (row < 0 || row >= FList->Count())
        return;
    // Flips the row's current subtitle flag.
    FList->SetSubtitleOn(row, !FList->GetOneFile(row).SubtitleOn);
    RepaintList();
}

void TFMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying URLs are accepted; other drags are refused.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFMain::dropEvent(QDropEvent* event)
{
    QStringList names;
    // Non-local URLs are dropped.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    // Accepted before AddDropped, whose folder search can take a while.
    event->acceptProposedAction();
    AddDropped(names);
}

// ---- preview ---------------------------------------------------------------------------------------

void TFMain::StopPreview()
{
    FPreview->Stop();
    FList->PreviewStopped = true;
    GiveBackFreedMemory();
}

void TFMain::BtnPlayClick()
{
    // No preview while a batch runs.
    if (FList->BatchRunning)
        return;
    // A paused preview continues; only otherwise is the selected row played from its start.
    if (FPreview->Resume())
        return;
    int row = FList->Selected();
    if (row < 0)
        return;
    FPreviewJob = &FList->GetOneFile(row);
    if (!FPreview->Play(*FPreviewJob)) {
        // On failure the controls are recomputed, so the buttons show that nothing plays.
        UpdateControls();
        return;
    }
    FList->PreviewStopped = false;
}

void TFMain::BtnPauseClick()
{
    FPreview->Pause();
}

void TFMain::TimerPositionTimer()
{
    // The position is not refreshed while a batch runs.
    if (FList->BatchRunning)
        return;
    FPreview->ShowPosition();
}

void TFMain::SeekTo(int sliderX)
{
    FPreview->SeekTo(sliderX);
}

void TFMain::SetVolumeLevel(int level)
{
    FPreview->SetVolumeLevel(level);
}

void TFMain::BtnMuteClick(bool down)
{
    // The mute state is stored in the settings at once, not only on close.
    FSettings.Mute = down;
    FPreview->SetMuted(down);
}

void TFMain::BtnSnapShotClick()
{
    QImage picture = FPreview->Snapshot();
    // A null or zero-width picture means there is nothing to save.
    if (picture.isNull() || picture.width() <= 0)
        return;
    QString name = FDialogs->SaveFile(this, DialogTitle("SavePicture"), QString(), FileFilter(fkPicture));
    TPreviewController::SaveSnapshot(picture, name);
}

void TFMain::BtnHelpClick()
{
    const QString page = QLatin1String(kHelpPage);
    // An OpenUrl callback in the options replaces the desktop service.
    const bool opened = FOptions.OpenUrl ? FOptions.OpenUrl(page) : QDesktopServices::openUrl(QUrl(page));
    if (!opened)
        FDialogs->Information(this, Q(FList->Messages[msgMessageCaption]),
                              Q(FillIn(FList->Messages[msgNoBrowser], {page.toStdString()})));
}

// ---- close -----------------------------------------------------------------------------------------

bool TFMain::Converting() const
{
    // Any converting row, a running batch, a pending after-job step or a running parallel runner
    // counts as converting.
    for (int i = 0; i < FList->Count(); ++i)
        if (FList->GetOneFile(i).Converting)
            return true;
    // Between two jobs of a batch (the pause before the next one) the batch still runs.
    return FList->BatchRunning || FDriver->AfterJobPending() || (FParallel && FParallel->Running());
}

void TFMain::CloseWithoutAsking()
{
    // Clears the flag closeEvent checks, so closing skips the question.
    FAskBeforeClosing = false;
    close();
}

void TFMain::closeEvent(QCloseEvent* event)
{
    // Closing while a job converts asks first; stopping keeps the part converted so far, as the row's
    // Stop link does.
    if (!FClosed && FAskBeforeClosing && Converting() &&
        !FDialogs->Question(this, QApplication::applicationDisplayName(),
                            QString::fromStdString(FList->Messages[msgStopAndQuit]))) {
        event->ignore();
        return;
    }
    // FClosed makes the shutdown run once, even if another close arrives while StopEngine is
    // processing events. The current job is stopped first, then the preview and the engine; the
    // settings are saved last.
    if (!FClosed) {
        FClosed = true;
        FDriver->StopCurrentJob();
        StopPreview();
        StopEngine();
        SaveSettings();
    }
    QMainWindow::closeEvent(event);
}

void TFMain::SaveSettings()
{
    // The settings are gathered from the live objects before writing: the list's default, the menu
    // check, the preview's mute state, the language and the renderer.
    FSettings.Default = FList->Default;
    FSettings.SaveAsk = FMainMenus->SaveAsk()->isChecked();
    FSettings.Mute = FPreview->Muted();
    FSettings.Language = FLanguage.toStdString();
    FSettings.Subtitles = FRenderer->Settings;
    SaveReg(*FStore, FSettings);
    SavePlace();
    // Sync writes the store out to its file.
    FStore->Sync();
}

std::string TFMain::OwnTargetsFile() const
{
    // The own-targets file sits in the same directory as the settings file.
    return QFileInfo(FStore->FileName()).dir().filePath(QLatin1String(kOwnTargetsFileName)).toStdString();
}

void TFMain::SaveAsOwnTarget(int row)
{
    // A row without a profile has nothing to save.
    if (row < 0 || row >= FList->Count() || !FList->GetOneFile(row).Opcje.Profile)
        return;
    const TOneFile& job = FList->GetOneFile(row);
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QString::fromStdString(FList->Messages[msgSaveTargetTitle]),
                              QString::fromStdString(FList->Messages[msgSaveTargetName]), QLineEdit::Normal,
                              QString::fromStdString(job.Opcje.Profile->Description), &ok)
            .trimmed();
    // A cancelled dialog or an empty name saves nothing.
    if (!ok || name.isEmpty())
        return;
    const std::string chosen = name.toStdString();
    const TAVProfile* existing = FCatalogue->FindProfile(chosen);
    // The name of a target outside the own-targets category is refused. A name held only by an own
    // target is passed on to SaveOwnTarget.
    if (existing && existing->Category != kOwnTargetsCategory) {
        FFront->ShowMessage(FillIn(FList->Messages[msgSaveTargetBuiltIn], {chosen}));
        return;
    }
    try {
        SaveOwnTarget(OwnTargetsFile(), *job.Opcje.Profile, chosen, IsSoundOnlyJob(job));
        // Offered at once: the own targets are read again from the file.
        for (int i = FCatalogue->ProfileCount() - 1; i >= 0; --i)
            if (FCatalogue->Profiles(i)->Category == kOwnTargetsCategory)
                delete FCatalogue->Profiles(i);
        LoadOwnTargets(*FCatalogue, OwnTargetsFile());
    } catch (const std::exception& e) {
        // A failure to save or to read the file again is shown as a message.
        FFront->ShowMessage(e.what());
    }
    // Rebuilt even after an error, so the menus match whatever the catalogue now holds.
    BuildConvertMenus();
}
