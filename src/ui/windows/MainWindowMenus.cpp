// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu handlers: File, Settings and Help, the "Convert to" menus (default conversion
// and the row's pop-up), the drive menus of Add DVD and Add CD, and the languages with OpenLang. The
// menus themselves are TMainMenus'.
#include "ui/windows/MainWindow.h"

#include "batch/BatchDriver.h"
#include "batch/ConversionProgress.h"
#include "batch/ParallelBatch.h"
#include "cd/DriveList.h"
#include "jobs/JobList.h"
#include "ui/windows/AboutWindow.h"
#include "ui/windows/Dialogs.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListPanel.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/Languages.h"
#include "ui/windows/MainMenus.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

namespace {

// Converts a UTF-8 std::string to a QString.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

// Wires each TMainMenus signal to its handler; settings chosen from the menus go into FSettings at
// once, without starting anything.
void TFMain::ConnectMenus()
{
    TMainMenus* m = FMainMenus;
    Button("BtnAddDVD")->setMenu(m->DVDMenu());
    Button("BtnAddCD")->setMenu(m->CDMenu());
    connect(m, &TMainMenus::AddFileChosen, this, [this] { BtnAddFileClick(); });
    connect(m, &TMainMenus::AddFolderChosen, this, [this] { BtnAddFolderClick(); });
    connect(m, &TMainMenus::OpenJobListChosen, this, [this] { OpenJobListClick(); });
    connect(m, &TMainMenus::SaveJobListChosen, this, [this] { SaveJobListClick(); });
    connect(m, &TMainMenus::CheckFailedChosen, this, [this] { CheckFailedJobsClick(); });
    // The count is only stored; BtnStartConvertClick reads it when the next batch starts, so a
    // running batch keeps its lanes.
    connect(m, &TMainMenus::ConversionsAtOnceChosen, this, [this](int count) { FSettings.ConversionsAtOnce = count; });
    // The int from the menu is cast to TWhenDone as it stands; BatchEnded reads it when a batch
    // finishes.
    connect(m, &TMainMenus::WhenDoneChosen, this, [this](int whenDone) { FSettings.WhenDone = TWhenDone(whenDone); });
    connect(m, &TMainMenus::SaveAskToggled, this, [this](bool on) {
        // Both the list and the saved settings take the flag, so the current session and the next
        // start agree.
        FList->SaveAsk = on;
        FSettings.SaveAsk = on;
    });
    // Subtitles Settings opens the subtitle settings dialog.
    connect(m, &TMainMenus::SubtitlesChosen, this, [this] {
        if (OnSubtitleSettings)
            OnSubtitleSettings();
    });
    connect(m, &TMainMenus::AboutChosen, this, [this] {
        FAbout->show();
        FAbout->raise();
    });
    connect(m, &TMainMenus::LanguageChosen, this, [this](const QString& lang) { OpenLang(lang); });
    connect(m, &TMainMenus::DvdDriveChosen, this, [this](const QString& drive) { DoDVDMenuClick(drive); });
    connect(m, &TMainMenus::CdDriveChosen, this, [this](const QString& drive) { AddCDClick(drive); });
    connect(m, &TMainMenus::DvdIsoChosen, this, [this] { SelectDVDIso(); });
    connect(m, &TMainMenus::DvdFolderChosen, this, [this] { SelectDVDFolder(); });
    connect(m, &TMainMenus::CdImageChosen, this, [this] { SelectCDImage(); });
}

// ---- "Convert to" menus ----------------------------------------------------------------------------

void TFMain::BuildConvertMenus()
{
    // The item tree is rebuilt from the catalogue and kept in FMenus; the click handler below
    // compares items by address, so FMenus must stay in place while the menu is in use.
    FMenus = ::BuildConvertMenus(*FCatalogue);
    QMenu* menu = FMainMenus->DefaultConversionMenu();
    FMainMenus->Fill(menu, FMenus.DefaultConversion, [this, menu](TMenuItem& parent, TMenuItem& item) {
        // A click on a direct child of the root picks a category; a click deeper down picks a
        // profile under its parent's caption. Settings are updated only when the default actually
        // changed, and the check marks are redrawn either way.
        bool changed = &parent == &FMenus.DefaultConversion
                           ? FList->Default.ClickCategory(FMenus.DefaultConversion, item.Caption)
                           : FList->Default.ClickProfile(FMenus.DefaultConversion, parent.Caption, item.Caption);
        if (changed)
            FSettings.Default = FList->Default;
        TMainMenus::Check(menu, FMenus.DefaultConversion);
    });
}

void TFMain::ShowOutputMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= FList->Count())
        return;
    FListPanel->View()->selectRow(row);
    // The row's own menu tree from FMenus; the popup is filled from it on every open.
    TMenuItem& menu = FList->OutputMenuFor(row, FMenus);
    QMenu* popup = FMainMenus->OutputPopup();
    FMainMenus->Fill(popup, menu, [this, row](TMenuItem& parent, TMenuItem& item) {
        // The click comes later than the popup opened, so the row is checked again in case the
        // list shrank in between.
        if (row >= FList->Count())
            return;
        FList->ChooseOutput(row, parent.Caption, item.Caption);
        // Dialogs that show the row's settings are reloaded to match the newly chosen output.
        if (OnLoadIntoDialogs)
            OnLoadIntoDialogs(row);
        RepaintList();
        UpdateControls();
    });
    popup->popup(globalPos);
}

// ---- drive menus -----------------------------------------------------------------------------------

void TFMain::BuildDriveMenus()
{
    // The drives come from FOptions.Drives when set, otherwise from the system; their mount points
    // go into the list before the menus are filled.
    const std::vector<std::string> drives = FOptions.Drives ? FOptions.Drives() : OpticalDrives();
    FList->OpticalRoots = OpticalMountPoints(drives);
    FMainMenus->FillDrives(drives, FList->Messages);
}

void TFMain::SelectDVDFolder()
{
    QString folder = FDialogs->Folder(this, Q(FList->Messages[msgSelectDvdFolder]));
    if (!folder.isEmpty())
        DoDVDMenuClick(folder);
}

void TFMain::SelectDVDIso()
{
    QString file = FDialogs->OpenFile(this, DialogTitle("OpenISO"), FileFilter(fkIso));
    if (!file.isEmpty())
        DoDVDMenuClick(file);
}

void TFMain::SelectCDImage()
{
    QString file = FDialogs->OpenFile(this, Q(FList->Messages[msgSelectCdImage]), FileFilter(fkCdImage));
    if (file.isEmpty())
        return;
    AddCDClick(file);
}

void TFMain::DoDVDMenuClick(const QString& source)
{
    // The DVD title selection dialog chooses the title; its summary becomes a new job.
    TProbeInfo title;
    // No job is added when the title dialog hook is unset or returns false; title is used only
    // after a true return.
    if (!OnSelectDvdTitle || !OnSelectDvdTitle(source, title))
        return;
    FList->AddDVDFile(source.toStdString(), title);
    SyncList();
    ListViewSelectItem();
}

void TFMain::AddCDClick(const QString& drive)
{
    // When AddAudioCD returns false the list and selection stay as they were.
    if (!FList->AddAudioCD(drive.toStdString()))
        return;
    SyncList();
    FListPanel->Model()->Reload();
    SyncList();
    ListViewSelectItem();
}

// ---- languages -------------------------------------------------------------------------------------

void TFMain::OpenLang(const QString& name)
{
    // "Start" only resets the texts to their built-in state, refreshes the drive menus and fills
    // the language menu from the language folders; it sets no language and applies no file.
    if (name == QLatin1String("Start")) {
        FList->Messages.Reset();
        BuildDriveMenus();
        FMainMenus->FillLanguages(AvailableLanguages(FLangFolders), FLanguage);
        return;
    }
    // The old time-left caption is kept so texts already on show can be recaptioned at the end.
    const std::string oldCaption = FList->Messages[msgTimeLeft];
    // Messages are reset before every language, so texts missing from the new file fall back to
    // their built-in form rather than keeping the previous language's.
    FList->Messages.Reset();
    BuildDriveMenus();
    FLanguage = name;
    QString path = LanguageFile(FLangFolders, name);
    // With no file found for the name, the language becomes "english" and the texts stay as just
    // reset.
    if (path.isEmpty()) {
        FLanguage = QStringLiteral("english");
    } else {
        TLangFile file(path);
        // A file that cannot be read leaves the reset texts, while the chosen name stays in
        // FLanguage.
        if (file.Ok())
            ApplyLanguageFile(file);
        // Drive menus are filled again so their entries use the newly loaded texts.
        BuildDriveMenus();
    }
    FMainMenus->CheckLanguage(FLanguage);
    ApplyMessageTexts();
    FSettings.Language = FLanguage.toStdString();
    LoadQtTranslation();

    // A time left on show keeps its estimate under the new caption, and so do the jobs converting at once.
    const std::string& newCaption = FList->Messages[msgTimeLeft];
    // The old caption is replaced by the new one in the driver's time-left text, so a running
    // estimate is kept; parallel lanes are told to re-read their texts.
    FDriver->TimeLeft.Recaption(oldCaption, newCaption);
    if (FParallel)
        FParallel->MessagesChanged();
    FLLeftTime->setText(Q(TimeLeftRecaptioned(FLLeftTime->text().toStdString(), oldCaption, newCaption)));
}

void TFMain::ApplyLanguageFile(const TLangFile& file)
{
    // The action combo box is refilled from the file, its selection goes back to the first entry
    // and the driver is set to match, so a chosen action does not survive a language change.
    LoadMessages(file, FList->Messages);
    FCJoin->clear();
    FCJoin->addItems(ActionEntries(file));
    FCJoin->setCurrentIndex(0);
    FDriver->SetAction(0);
    TranslateForm(QStringLiteral("Main"), this, file);
    // Each registered window is translated under its own prefix; entries with a null window are
    // skipped, and the Translated hook lets a window redo texts that translation alone does not
    // set.
    for (const TTranslatedWindow& w : FWindows) {
        if (!w.Window)
            continue;
        TranslateForm(w.Prefix, w.Window, file);
        if (w.Translated)
            w.Translated();
    }
    FListPanel->SyncHeaders();
    // The info window's title follows its translated LTitle label, and the About window's follows
    // the MAbout action with the '&' accelerator marker removed.
    if (QLabel* title = FInfo->Label("LTitle"))
        FInfo->setWindowTitle(title->text());
    if (auto* about = findChild<QAction*>(QStringLiteral("MAbout")))
        FAbout->setWindowTitle(QString(about->text()).remove(QLatin1Char('&')));
    RepaintList();
    UpdateControls();
}

void TFMain::LoadQtTranslation()
{
    // Qt's own texts (file dialogs, message box buttons) in the chosen language, where Qt has them.
    static const std::pair<const char*, const char*> kQtLocales[] = {{"polish", "pl"}, {"portuguese", "pt_BR"}};
    // The previous Qt translator is removed and freed first, so at most one is installed;
    // languages not in the table end with none.
    if (FQtTranslator) {
        QApplication::removeTranslator(FQtTranslator.get());
        FQtTranslator.reset();
    }
    for (auto [language, locale] : kQtLocales) {
        if (FLanguage != QLatin1String(language))
            continue;
        auto translator = std::make_unique<QTranslator>();
        // For "polish" this loads "qtbase_pl" from Qt's translations folder; when the file cannot
        // be loaded nothing is installed.
        if (translator->load(QStringLiteral("qtbase_") + QLatin1String(locale),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QApplication::installTranslator(translator.get());
            FQtTranslator = std::move(translator);
        }
    }
}
