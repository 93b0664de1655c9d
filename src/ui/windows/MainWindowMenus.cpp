// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menus: File, Settings and Help, the "Convert to" menus (default conversion and the
// row's pop-up), the drive menus of Add DVD and Add CD, and the language menu with OpenLang.
#include "ui/windows/MainWindow.h"

#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "ui/windows/AboutWindow.h"
#include "ui/windows/Dialogs.h"
#include "ui/windows/InfoWindow.h"
#include "cd/DriveList.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/Languages.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Menu captions show "&" as it is.
QString MenuText(const std::string& caption)
{
    return Q(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

void TFMain::CreateMenus()
{
    QMenuBar* bar = menuBar();
    FMFile = bar->addMenu(QStringLiteral("File"));
    FMFile->setObjectName(QStringLiteral("MFile"));
    FMFile->menuAction()->setObjectName(QStringLiteral("BtnMFile"));
    connect(AddAction(FMFile, "MAddFile", QStringLiteral("Add File")), &QAction::triggered, this,
            [this] { BtnAddFileClick(); });
    connect(AddAction(FMFile, "MAddFolder", QStringLiteral("Add Folder")), &QAction::triggered, this,
            [this] { BtnAddFolderClick(); });
    FMAddDVD = FMFile->addMenu(QStringLiteral("Add DVD"));
    FMAddDVD->setObjectName(QStringLiteral("MAddDVDMenu"));
    FMAddDVD->menuAction()->setObjectName(QStringLiteral("MAddDVD"));
    FMAddCD = FMFile->addMenu(QStringLiteral("Add CD"));
    FMAddCD->setObjectName(QStringLiteral("MAddCDMenu"));
    FMAddCD->menuAction()->setObjectName(QStringLiteral("MAddCD"));
    FMFile->addSeparator();
    QAction* exit = AddAction(FMFile, "MExit", QStringLiteral("Exit"));
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    FMSettings = bar->addMenu(QStringLiteral("Settings"));
    FMSettings->setObjectName(QStringLiteral("MSettings"));
    FMSettings->menuAction()->setObjectName(QStringLiteral("BtnMSettings"));
    FMDefaultConversion = FMSettings->addMenu(QStringLiteral("Default Conversion"));
    FMDefaultConversion->setObjectName(QStringLiteral("MDefaultConversionMenu"));
    FMDefaultConversion->menuAction()->setObjectName(QStringLiteral("MDefaultConversion"));
    FMSaveAsk = AddAction(FMSettings, "MSaveAsk", QStringLiteral("Always ask where to save the file"));
    FMSaveAsk->setCheckable(true);
    connect(FMSaveAsk, &QAction::toggled, this, [this](bool on) {
        FList->SaveAsk = on;
        FSettings.SaveAsk = on;
    });
    // Subtitles Settings opens the subtitle settings dialog.
    connect(AddAction(FMSettings, "MSubtitles", QStringLiteral("Subtitles Settings")), &QAction::triggered, this,
            [this] {
                if (OnSubtitleSettings)
                    OnSubtitleSettings();
            });
    FMLang = FMSettings->addMenu(QStringLiteral("Language"));
    FMLang->setObjectName(QStringLiteral("MLangMenu"));
    FMLang->menuAction()->setObjectName(QStringLiteral("MLang"));
    FMLang->setEnabled(false);

    FMHelp = bar->addMenu(QStringLiteral("Help"));
    FMHelp->setObjectName(QStringLiteral("MHelp"));
    FMHelp->menuAction()->setObjectName(QStringLiteral("BtnMAbout"));
    connect(AddAction(FMHelp, "MAbout", QStringLiteral("About")), &QAction::triggered, this, [this] {
        FAbout->show();
        FAbout->raise();
    });

    FOutputPopup = new QMenu(this);
    FOutputPopup->setObjectName(QStringLiteral("MC1"));
}

// ---- "Convert to" menus ----------------------------------------------------------------------------

void TFMain::FillMenu(QMenu* menu, TMenuItem& model, std::function<void(TMenuItem&, TMenuItem&)> click)
{
    menu->clear();
    auto* group = new QActionGroup(menu);
    group->setExclusive(false);
    for (TMenuItem& item : model.Items) {
        if (!item.Items.empty()) {
            QMenu* sub = menu->addMenu(MenuText(item.Caption));
            sub->menuAction()->setCheckable(true);
            sub->menuAction()->setChecked(item.Checked);
            FillMenu(sub, item, click);
            continue;
        }
        QAction* action = menu->addAction(MenuText(item.Caption));
        action->setCheckable(true);
        action->setChecked(item.Checked);
        group->addAction(action);
        TMenuItem* owner = &model;
        TMenuItem* it = &item;
        connect(action, &QAction::triggered, this, [click, owner, it] { click(*owner, *it); });
    }
}

void TFMain::CheckActions(QMenu* menu, const TMenuItem& model)
{
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size() && i < static_cast<int>(model.Items.size()); ++i) {
        const TMenuItem& item = model.Items[static_cast<size_t>(i)];
        actions[i]->setCheckable(true);
        actions[i]->setChecked(item.Checked);
        if (QMenu* sub = actions[i]->menu())
            CheckActions(sub, item);
    }
}

void TFMain::BuildConvertMenus()
{
    FMenus = ::BuildConvertMenus(*FCatalogue);
    FillMenu(FMDefaultConversion, FMenus.DefaultConversion, [this](TMenuItem& parent, TMenuItem& item) {
        bool changed = &parent == &FMenus.DefaultConversion
                           ? FList->Default.ClickCategory(FMenus.DefaultConversion, item.Caption)
                           : FList->Default.ClickProfile(FMenus.DefaultConversion, parent.Caption, item.Caption);
        if (changed)
            FSettings.Default = FList->Default;
        CheckActions(FMDefaultConversion, FMenus.DefaultConversion);
    });
}

void TFMain::ShowOutputMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= FList->Count())
        return;
    FListView->selectRow(row);
    TMenuItem& menu = FList->OutputMenuFor(row, FMenus);
    FillMenu(FOutputPopup, menu, [this, row](TMenuItem& parent, TMenuItem& item) {
        if (row >= FList->Count())
            return;
        FList->ChooseOutput(row, parent.Caption, item.Caption);
        if (OnLoadIntoDialogs)
            OnLoadIntoDialogs(row);
        RepaintList();
        UpdateControls();
    });
    FOutputPopup->popup(globalPos);
}

// ---- drive menus -----------------------------------------------------------------------------------

void TFMain::BuildDriveMenus()
{
    for (QMenu* m : {FDVDMenu, FMAddDVD, FMAddCD, FCDMenu})
        m->clear();
    FDrives = FOptions.Drives ? FOptions.Drives() : OpticalDrives();
    FList->OpticalRoots = OpticalMountPoints(FDrives);
    const TMessages& msg = FList->Messages;
    if (FDrives.empty()) {
        for (QMenu* m : {FDVDMenu, FMAddDVD, FMAddCD, FCDMenu})
            m->addAction(Q(msg[msgNoDvdDevice]))->setEnabled(false);
    }
    for (const std::string& drive : FDrives) {
        const QString caption = Q(msg[msgDvdDevice]) + QStringLiteral(" (") + Q(drive) + QLatin1Char(')');
        for (QMenu* m : {FDVDMenu, FMAddDVD})
            connect(m->addAction(caption), &QAction::triggered, this, [this, drive] { DoDVDMenuClick(Q(drive)); });
        for (QMenu* m : {FCDMenu, FMAddCD})
            connect(m->addAction(caption), &QAction::triggered, this, [this, drive] { AddCDClick(Q(drive)); });
    }
    for (QMenu* m : {FDVDMenu, FMAddDVD}) {
        m->addSeparator();
        connect(m->addAction(Q(msg[msgSelectDvdIso])), &QAction::triggered, this, [this] { SelectDVDIso(); });
        connect(m->addAction(Q(msg[msgSelectDvdFolder])), &QAction::triggered, this, [this] { SelectDVDFolder(); });
    }
}

void TFMain::SelectDVDFolder()
{
    QString folder = FDialogs->Folder(this, Q(FList->Messages[msgSelectDvdFolder]));
    if (!folder.isEmpty())
        DoDVDMenuClick(folder);
}

void TFMain::SelectDVDIso()
{
    QString file = FDialogs->OpenFile(this, DialogTitle("OpenISO"), QStringLiteral("ISO File (*.iso *.ISO)"));
    if (!file.isEmpty())
        DoDVDMenuClick(file);
}

void TFMain::DoDVDMenuClick(const QString& source)
{
    // The DVD title selection dialog chooses the title; its summary becomes a new job.
    TProbeInfo title;
    if (!OnSelectDvdTitle || !OnSelectDvdTitle(source, title))
        return;
    FList->AddDVDFile(source.toStdString(), title);
    SyncList();
    ListViewSelectItem();
}

void TFMain::AddCDClick(const QString& drive)
{
    if (!FList->AddAudioCD(drive.toStdString()))
        return;
    SyncList();
    FModel->Reload();
    SyncList();
    ListViewSelectItem();
}

// ---- languages -------------------------------------------------------------------------------------

void TFMain::OpenLang(const QString& name)
{
    if (name == QLatin1String("Start")) {
        FList->Messages.Reset();
        BuildDriveMenus();
        FMLang->clear();
        auto* group = new QActionGroup(FMLang);
        group->setExclusive(true);
        for (const QString& lang : AvailableLanguages(FLangFolders)) {
            QAction* action = FMLang->addAction(lang);
            action->setCheckable(true);
            action->setChecked(lang == FLanguage);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, lang] { OpenLang(lang); });
        }
        FMLang->setEnabled(true);
        return;
    }
    const std::string oldCaption = "(" + FList->Messages[msgTimeLeft] + " ";
    FList->Messages.Reset();
    BuildDriveMenus();
    FLanguage = name;
    QString path = LanguageFile(FLangFolders, name);
    if (path.isEmpty()) {
        FLanguage = QStringLiteral("english");
    } else {
        TLangFile file(path);
        if (file.Ok())
            ApplyLanguageFile(file);
        BuildDriveMenus();
    }
    for (QAction* a : FMLang->actions())
        a->setChecked(a->text() == FLanguage);
    FSettings.Language = FLanguage.toStdString();
    LoadQtTranslation();

    // A time left on show keeps its estimate under the new caption.
    const std::string newCaption = "(" + FList->Messages[msgTimeLeft] + " ";
    std::string& estimate = FDriver->TimeLeft.TimeLeft;
    if (estimate.rfind(oldCaption, 0) == 0)
        estimate.replace(0, oldCaption.size(), newCaption);
    QString shown = FLLeftTime->text();
    if (shown.startsWith(Q(oldCaption)))
        FLLeftTime->setText(Q(newCaption) + shown.mid(Q(oldCaption).size()));
}

void TFMain::ApplyLanguageFile(const TLangFile& file)
{
    LoadMessages(file, FList->Messages);
    FCJoin->clear();
    FCJoin->addItems(ActionEntries(file));
    FCJoin->setCurrentIndex(0);
    FDriver->SetAction(0);
    TranslateForm(QStringLiteral("Main"), this, file);
    for (const TTranslatedWindow& w : FWindows) {
        if (!w.Window)
            continue;
        TranslateForm(w.Prefix, w.Window, file);
        if (w.Translated)
            w.Translated();
    }
    SyncHeaders();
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
    if (FQtTranslator) {
        QApplication::removeTranslator(FQtTranslator.get());
        FQtTranslator.reset();
    }
    for (auto [language, locale] : kQtLocales) {
        if (FLanguage != QLatin1String(language))
            continue;
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral("qtbase_") + QLatin1String(locale),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QApplication::installTranslator(translator.get());
            FQtTranslator = std::move(translator);
        }
    }
}
