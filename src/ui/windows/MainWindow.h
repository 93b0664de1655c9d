// SPDX-License-Identifier: GPL-3.0-or-later
// TFMain, the program's main window: the job list, the add buttons and drive menus, the action list with
// Convert/Join, the edit buttons, the preview panel with its controls, and the File, Settings and Help
// menus. It owns the job list, the one conversion engine with its batch driver, the settings and the
// language state; the conversion logic itself lives in the job core.
#pragma once

#include "settings/AppSettings.h"
#include "jobs/ControlState.h"
#include "jobs/OutputChoice.h"
#include "ui/preview/PreviewPlayer.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;

class QToolButton;
class TAboutWindow;
class TAVConverter;
class TAVProfileList;
class TBatchDriver;
class TDialogs;
class TFormInfo;
class TJobList;
class TJobListModel;
class TJobListView;
class TLangFile;
class TPreviewPanel;
class TQtFrontEnd;
class TSettingsStore;
class TSoundPlayer;
class TSubtitleRenderer;
class TVolumeBar;

struct TMainOptions {
    QString SettingsFile;                              // empty: the program's settings store
    QStringList LangFolders;                           // empty: "Lang" beside the program and the share folder
    std::shared_ptr<TDialogs> Dialogs;                 // null: Qt's dialogs
    bool Sounds = true;                                // false: silent
    std::function<std::vector<std::string>()> Drives;  // null: the machine's optical drives
    std::unique_ptr<IPreviewPlayer> Player;            // null: the program's player
};

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kProgramVersion = "2.3";
    // The add-file dialog's filter.
    static QString AddFileFilter();

    explicit TFMain(TMainOptions options = {});
    ~TFMain() override;

    // The rest of the start-up, once every window exists: watermark start values, settings, language
    // menu, saved language, and the files named on the command line.
    void Start(const QStringList& files = {});

    // Parts.
    TJobList& List() { return *FList; }
    TBatchDriver& Driver() { return *FDriver; }
    TAVConverter& Engine() { return *FEngine; }
    TAppSettings& Settings() { return FSettings; }
    // The subtitle renderer of the batch; its Settings are the subtitle settings that are stored.
    TSubtitleRenderer& Renderer() { return *FRenderer; }
    TJobListView* ListView() const { return FListView; }
    TJobListModel* ListModel() const { return FModel; }
    TFormInfo* InfoWindow() const { return FInfo; }
    TAboutWindow* AboutWindow() const { return FAbout; }
    TPreviewPanel* PreviewPanel() const { return FPreview; }
    IPreviewPlayer& Player() { return *FPlayer; }
    TDialogs& Dialogs() { return *FDialogs; }
    TConvertMenus& ConvertMenus() { return FMenus; }
    QMenu* OutputPopup() const { return FOutputPopup; }
    QMenu* DVDMenu() const { return FDVDMenu; }
    QMenu* CDMenu() const { return FCDMenu; }
    QMenu* LanguageMenu() const { return FMLang; }
    QMenu* DefaultConversionMenu() const { return FMDefaultConversion; }
    int VolumeLevel() const { return FVolumeLevel; }
    int64_t TotalMs() const;

    // Windows translated with the main window, by their language-file prefix ("Video", "Audio", "DVD",
    // "Subtitle"); the info window is registered as "Info". translated (when given) runs after each
    // translation, for texts the window builds from its translated captions.
    void RegisterWindow(const QString& prefix, QWidget* window, std::function<void()> translated = {});

    // Languages: "Start" builds the language menu; any other name applies that language.
    void OpenLang(const QString& name);
    QString CurrentLanguage() const { return FLanguage; }
    QStringList LangFolders() const { return FLangFolders; }

    // Adding and removing jobs.
    void AddFiles(const QStringList& files);
    void AddDropped(const QStringList& names);
    void BtnAddFileClick();
    void BtnAddFolderClick();
    void AddFolder(const QString& folder);
    void BtnRemoveClick();
    void BtnRemoveAllClick();
    void BtnSelectALLClick();
    void CSelectALLClick(bool checked);
    void UpdateControls();
    void ApplyControls(const TControlState& state);
    // The list rows follow the job list (rows added or removed), and the selection.
    void SyncList();
    void RepaintList();

    // Batch.
    void BtnStartConvertClick();
    void CJoinChange(int index);

    // Preview.
    void BtnPlayClick();
    void BtnPauseClick();
    void TimerPositionTimer();
    void SeekTo(int sliderX);
    void SetVolumeLevel(int level);
    void BtnMuteClick(bool down);
    void BtnSnapShotClick();
    // Saves a picture as the snapshot rules say; returns the file written (empty when nothing was).
    static QString SaveSnapshot(const QImage& picture, const QString& name);

    // Drive menus (rebuilt by each language call).
    void BuildDriveMenus();
    void DoDVDMenuClick(const QString& source);
    void SelectDVDFolder();
    void SelectDVDIso();
    void AddCDClick(const QString& drive);

    // The front end's calls.
    void SetTimeLeft(const QString& text, bool visible);
    void SetPositionText(const QString& text);
    void PrepareForJob();
    void SetPreviewVisible(bool visible);
    void ShowPreviewFrame(const QImage& picture);
    void InfoLoaded(int row, bool show);
    void PlaySound(const std::string& name);
    // A dialog's title by its name in the language files ("OpenDialog", "SaveDialog" ...).
    QString DialogTitle(const char* name) const;

    // The controls, by their names.
    QPushButton* Button(const char* name) const;

    // Where the edit and settings dialogs open (set by the program when they exist).
    std::function<void(int row)> OnEditVideo, OnEditAudio, OnLoadIntoDialogs;
    std::function<void()> OnSubtitleSettings;
    // DVD title selection for a source (drive, folder or ISO file); returns the chosen title's summary.
    std::function<bool(const QString& source, struct TProbeInfo& title)> OnSelectDvdTitle;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void BuildConvertMenus();
    void FillMenu(QMenu* menu, TMenuItem& model, std::function<void(TMenuItem& parent, TMenuItem& item)> click);
    void CheckActions(QMenu* menu, const TMenuItem& model);
    void ShowOutputMenu(int row, const QPoint& globalPos);
    void ListViewSelectItem();
    void BtnConvLinkClick(int row);
    void EditSubClick(int row);
    void CheckSubClick(int row);
    void ApplyLanguageFile(const TLangFile& file);
    void SyncHeaders();
    void SaveSettings();
    void StopEngine();
    void LoadQtTranslation();
    void StopPreview();
    void ApplyVolume();
    QAction* AddAction(QMenu* menu, const char* name, const QString& text);

    TMainOptions FOptions;
    std::shared_ptr<TDialogs> FDialogs;
    std::unique_ptr<TAVProfileList> FCatalogue;
    std::unique_ptr<TQtFrontEnd> FFront;
    std::unique_ptr<TJobList> FList;
    std::unique_ptr<TAVConverter> FEngine;
    std::unique_ptr<TSubtitleRenderer> FRenderer;
    std::unique_ptr<TBatchDriver> FDriver;
    std::unique_ptr<TSettingsStore> FStore;
    std::unique_ptr<IPreviewPlayer> FPlayer;
    TSoundPlayer* FSounds = nullptr;
    TAppSettings FSettings;
    TConvertMenus FMenus;
    QStringList FLangFolders;
    QString FLanguage = QStringLiteral("english");
    struct TTranslatedWindow {
        QString Prefix;
        QPointer<QWidget> Window;
        std::function<void()> Translated;
    };
    std::vector<TTranslatedWindow> FWindows;
    std::vector<std::string> FDrives;
    int FVolumeLevel = 4;
    bool FStarted = false;
    bool FClosed = false;

    TJobListModel* FModel = nullptr;
    TJobListView* FListView = nullptr;
    TFormInfo* FInfo = nullptr;
    TAboutWindow* FAbout = nullptr;
    TPreviewPanel* FPreview = nullptr;
    QComboBox* FCJoin = nullptr;
    QCheckBox* FCSelectALL = nullptr;
    QLabel* FLabelPos = nullptr;
    QLabel* FLLeftTime = nullptr;
    QSlider* FSliderPos = nullptr;
    TVolumeBar* FVolume = nullptr;
    QPushButton* FBtnMute = nullptr;
    QMenu* FMFile = nullptr;
    QMenu* FMSettings = nullptr;
    QMenu* FMHelp = nullptr;
    QMenu* FMAddDVD = nullptr;
    QMenu* FMAddCD = nullptr;
    QMenu* FDVDMenu = nullptr;
    QMenu* FCDMenu = nullptr;
    QMenu* FMDefaultConversion = nullptr;
    QMenu* FMLang = nullptr;
    QMenu* FOutputPopup = nullptr;
    QAction* FMSaveAsk = nullptr;
    QTimer FTimerPosition;
    std::vector<QLabel*> FHeaderLabels;
    QObject* FDialogNames = nullptr;
    std::unique_ptr<QTranslator> FQtTranslator;
};
