// SPDX-License-Identifier: GPL-3.0-or-later
// TFMain, the program's main window: the add buttons, the job list panel, the preview, the action list
// with Convert/Join and the edit buttons, and the menus. It owns the job list, the one conversion engine
// with its batch driver, the settings and the language state; the conversion logic itself lives in the
// job core. Its parts are classes of their own: TJobListPanel (the list and its buttons),
// TPreviewController (the preview panel, player and their controls) and TMainMenus (the menus); the
// window's event handlers (BtnPlayClick, BtnRemoveClick, ...) stay here and call into them.
#pragma once

#include "batch/BatchDriver.h"
#include "batch/DesktopNotice.h"
#include "batch/ListTimeLeft.h"
#include "batch/ParallelBatch.h"
#include "jobs/OutputChoice.h"
#include "settings/AppSettings.h"
#include "ui/preview/PreviewPlayer.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class TAboutWindow;
class TAVConverter;
class TAVProfileList;
class TBatchDriver;
class TDialogs;
class TFormInfo;
class TJobList;
class TJobListPanel;
class TLangFile;
class TMainMenus;
class TPreviewController;
class TQtFrontEnd;
class TSettingsStore;
class TSoundPlayer;
class TSubtitleRenderer;
struct TControlState;
struct TOneFile;
struct TProbeInfo;

struct TMainOptions {
    QString SettingsFile;                              // empty: the program's settings store
    QStringList LangFolders;                           // empty: "Lang" beside the program and the share folder
    std::shared_ptr<TDialogs> Dialogs;                 // null: Qt's dialogs
    bool Sounds = true;                                // false: silent
    std::function<std::vector<std::string>()> Drives;  // null: the machine's optical drives
    std::unique_ptr<IPreviewPlayer> Player;            // null: the program's player
    std::function<bool(const QString& url)> OpenUrl;   // null: the desktop's browser
    // Shows the notice at the end of a batch ("When done: notify"); null: the desktop's notification
    // service (nothing when there is none).
    std::function<void(const TBatchEndNotice&)> Notify;
};

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kProgramVersion = "2.3";

    explicit TFMain(TMainOptions options = {});
    ~TFMain() override;

    // The rest of the start-up, once every window exists: watermark start values, settings, language
    // menu, saved language, and the files named on the command line.
    void Start(const QStringList& files = {});

    // What the window owns.
    TJobList& List() { return *FList; }
    TBatchDriver& Driver() { return *FDriver; }
    // The batch of several jobs at once ("Conversions at once" above 1 or Auto); null before the first.
    TParallelBatch* JobsAtOnce() { return FParallel.get(); }
    // Whether a batch runs now, one job at a time or several at once.
    bool BatchRunning() const;
    TAppSettings& Settings() { return FSettings; }
    // The subtitle renderer of the batch; its Settings are the subtitle settings that are stored.
    TSubtitleRenderer& Renderer() { return *FRenderer; }
    TDialogs& Dialogs() { return *FDialogs; }
    TFormInfo* InfoWindow() const { return FInfo; }
    // Its parts.
    TJobListPanel& ListPanel() const { return *FListPanel; }
    TPreviewController& Preview() const { return *FPreview; }
    TMainMenus& Menus() const { return *FMainMenus; }
    // The controls, by their names.
    QPushButton* Button(const char* name) const;
    // A dialog's title by its name in the language files ("OpenDialog", "SaveDialog" ...).
    QString DialogTitle(const char* name) const;

    // Windows translated with the main window, by their language-file prefix ("Video", "Audio", "DVD",
    // "Subtitle"); the info window is registered as "Info". translated (when given) runs after each
    // translation, for texts the window builds from its translated captions.
    void RegisterWindow(const QString& prefix, QWidget* window, std::function<void()> translated = {});

    // Languages: "Start" builds the language menu; any other name applies that language.
    void OpenLang(const QString& name);
    QString CurrentLanguage() const { return FLanguage; }

    // Adding jobs: files (in order; a CD image opens as an audio CD), dropped names (in order, folders
    // as their media files), a DVD title chosen from a source (drive, folder or ISO file).
    void AddFiles(const QStringList& files);
    void AddDropped(const QStringList& names);
    void DoDVDMenuClick(const QString& source);

    // The job list as a file (one JSON object per line): written whole; read in place of the list's jobs
    // (not while a batch runs). A file that is damaged or of another version is refused with a message
    // and changes nothing; false then, or when it cannot be written.
    bool SaveJobList(const QString& path);
    bool OpenJobList(const QString& path);

    // Batch.
    void BtnStartConvertClick();
    void CJoinChange(int index);

    // Preview.
    void BtnPlayClick();
    void BtnPauseClick();
    void TimerPositionTimer();
    void BtnMuteClick(bool down);

    // The list rows follow the job list (rows added or removed), and the selection; every row drawn
    // again; the controls as the job list says.
    void SyncList();
    void RepaintList();
    void UpdateControls();
    // "Save as my target...": asks a name and keeps the job's settings as an own target, offered at once.
    void SaveAsOwnTarget(int row);
    // The file of the user's own targets, beside the settings file.
    std::string OwnTargetsFile() const;
    void ApplyControls(const TControlState& state);

    // The front end's calls.
    void SetTimeLeft(const QString& text, bool visible);
    // The time left for all the jobs of the batch, beside the current job's (twice a second).
    void UpdateListTimeLeft();
    void PrepareForJob();
    void InfoLoaded(int row, bool show);
    void PlaySound(const std::string& name);

    // Whether a job converts (or a batch runs) now.
    bool Converting() const;
    // Closes the window without the question that closing while converting asks: the conversion stops,
    // keeping the part converted so far (the program was told to end from outside).
    void CloseWithoutAsking();

    // Where the edit and settings dialogs open (set by the program when they exist).
    std::function<void(int row)> OnEditVideo, OnEditAudio, OnLoadIntoDialogs;
    std::function<void()> OnSubtitleSettings;
    // DVD title selection for a source (drive, folder or ISO file); returns the chosen title's summary.
    std::function<bool(const QString& source, TProbeInfo& title)> OnSelectDvdTitle;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void ConnectMenus();
    void BuildConvertMenus();
    void BuildDriveMenus();
    void ApplyLanguageFile(const TLangFile& file);
    void LoadQtTranslation();
    void SaveSettings();
    // The window's size at a first start: fits the screen.
    QSize DefaultSize() const;
    // The window's position and size and the volume level, kept in the settings between starts.
    void RestorePlace();
    void SavePlace();
    void StopEngine();
    // A batch ended: the controls, and what "When done" says.
    void BatchEnded();
    // The batch's jobs as they ended: the driver's since this batch started, or those of the jobs at once.
    std::vector<TBatchDriver::TOutcome> BatchOutcomes() const;
    void StopPreview();

    // Handlers.
    void BtnAddFileClick();
    void BtnAddFolderClick();
    void AddFolder(const QString& folder);
    // Runs a search of the disk on another thread while the window keeps answering; its files.
    QStringList SearchAside(const std::function<std::vector<std::string>()>& search);
    // The file dialogs' filters in the current language.
    enum TFileKind { fkMedia, fkSubtitles, fkCdImage, fkIso, fkPicture };
    QString FileFilter(TFileKind kind) const;
    void SelectCDImage();
    void SelectDVDFolder();
    void SelectDVDIso();
    void AddCDClick(const QString& drive);
    void OpenJobListClick();
    void SaveJobListClick();
    void CheckFailedJobsClick();
    void BtnRemoveClick();
    // Delete on the list: the selected row goes unless it is converting; the row after it is selected.
    void RemoveSelectedRow();
    // Ctrl+Return: the Convert or Join button that shows, when it is enabled.
    void StartFromKeyboard();
    void BtnRemoveAllClick();
    void BtnSelectALLClick();
    void CSelectALLClick(bool checked);
    void ListViewSelectItem();
    void EditSubClick(int row);
    void CheckSubClick(int row);
    void ShowOutputMenu(int row, const QPoint& globalPos);
    void BtnConvLinkClick(int row);
    void SeekTo(int sliderX);
    void SetVolumeLevel(int level);
    void BtnSnapShotClick();
    // The help page in the browser; without one, a message names the page.
    void BtnHelpClick();
    // Texts of the windows that the language's messages give (licences, the DVD device's name).
    void ApplyMessageTexts();

    TMainOptions FOptions;
    std::shared_ptr<TDialogs> FDialogs;
    std::unique_ptr<TAVProfileList> FCatalogue;
    std::unique_ptr<TQtFrontEnd> FFront;
    std::string FOwnTargetsDamage;  // why the own targets' file could not be read, shown once the window is up
    std::unique_ptr<TJobList> FList;
    std::unique_ptr<TAVConverter> FEngine;
    std::unique_ptr<TSubtitleRenderer> FRenderer;
    std::unique_ptr<TBatchDriver> FDriver;
    std::unique_ptr<TParallelBatch> FParallel;
    size_t FDriverOutcomesBefore = 0;  // the driver's outcomes of earlier batches
    bool FParallelBatch = false;       // the batch that runs (or ran last) is the jobs-at-once one
    TListProgress FListProgress;
    QTimer FTimerListLeft;
    std::unique_ptr<TSettingsStore> FStore;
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
    QObject* FDialogNames = nullptr;  // the file dialogs' names, whose titles the language files give
    bool FClosed = false;
    bool FAskBeforeClosing = true;

    TJobListPanel* FListPanel = nullptr;
    TPreviewController* FPreview = nullptr;
    const TOneFile* FPreviewJob = nullptr;  // the job the preview holds (only compared once rows may go)
    QTimer FTimerPosition;                  // TimerPosition: the preview's position every 250 ms
    TMainMenus* FMainMenus = nullptr;
    TFormInfo* FInfo = nullptr;
    TAboutWindow* FAbout = nullptr;
    QComboBox* FCJoin = nullptr;
    QLabel* FLLeftTime = nullptr;
    QLabel* FLListLeftTime = nullptr;  // the whole batch's time left
    std::unique_ptr<QTranslator> FQtTranslator;
};
