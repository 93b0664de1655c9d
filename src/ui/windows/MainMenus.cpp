// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/MainMenus.h"

#include "batch/ListTimeLeft.h"
#include "texts/Messages.h"

#include <QActionGroup>

#include <algorithm>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

QString Q(const std::string& s)
{
    // fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(s);
}

// Menu captions show "&" as it is.
QString MenuText(const std::string& caption)
{
    // Qt would take a single '&' as a mnemonic marker: "Audio & Video" becomes "Audio && Video"
    // and shows one ampersand.
    return Q(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction* AddAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    // The objectName is the key TranslateForm looks up in the "_Menu" and "_Button" sections, so
    // renaming an action loses its translation.
    action->setObjectName(QLatin1String(name));
    return action;
}

// A menu of the menu bar (or a sub-menu) with its name and its action's name.
QMenu* AddMenu(QMenu* parent, QMenuBar* bar, const char* name, const char* actionName, const QString& text)
{
    // A null parent puts the menu in the menu bar. The menu and its menuAction get separate names,
    // and TranslateForm sets the visible caption through the action's name.
    QMenu* menu = parent ? parent->addMenu(text) : bar->addMenu(text);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(actionName));
    return menu;
}

}  // namespace

// Parented to window, so it is deleted with the window. Every caption here is the English default,
// which TranslateForm replaces by objectName.
TMainMenus::TMainMenus(QMainWindow* window) : QObject(window)
{
    QMenuBar* bar = window->menuBar();
    QMenu* file = AddMenu(nullptr, bar, "MFile", "BtnMFile", QStringLiteral("&File"));
    QAction* addFile = AddAction(file, "MAddFile", QStringLiteral("Add &File"));
    addFile->setShortcut(QKeySequence::Open);
    connect(addFile, &QAction::triggered, this, &TMainMenus::AddFileChosen);
    QAction* addFolder = AddAction(file, "MAddFolder", QStringLiteral("Add F&older"));
    addFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(addFolder, &QAction::triggered, this, &TMainMenus::AddFolderChosen);
    FMAddDVD = AddMenu(file, bar, "MAddDVDMenu", "MAddDVD", QStringLiteral("Add &DVD"));
    FMAddCD = AddMenu(file, bar, "MAddCDMenu", "MAddCD", QStringLiteral("Add &CD"));
    file->addSeparator();
    FMOpenJobList = AddAction(file, "MOpenJobList", QStringLiteral("O&pen job list..."));
    connect(FMOpenJobList, &QAction::triggered, this, &TMainMenus::OpenJobListChosen);
    connect(AddAction(file, "MSaveJobList", QStringLiteral("Sa&ve job list...")), &QAction::triggered, this,
            &TMainMenus::SaveJobListChosen);
    connect(AddAction(file, "MCheckFailed", QStringLiteral("C&heck failed jobs")), &QAction::triggered, this,
            &TMainMenus::CheckFailedChosen);
    file->addSeparator();
    QAction* exit = AddAction(file, "MExit", QStringLiteral("E&xit"));
    exit->setShortcut(QKeySequence::Quit);
    // Exit goes through QWidget::close, so the window's close handling still runs.
    connect(exit, &QAction::triggered, window, &QWidget::close);

    QMenu* settings = AddMenu(nullptr, bar, "MSettings", "BtnMSettings", QStringLiteral("&Settings"));
    FMDefaultConversion =
        AddMenu(settings, bar, "MDefaultConversionMenu", "MDefaultConversion", QStringLiteral("&Default Conversion"));
    FMSaveAsk = AddAction(settings, "MSaveAsk", QStringLiteral("&Always ask where to save the file"));
    FMSaveAsk->setCheckable(true);
    // toggled also fires when the code calls setChecked, not only on a click.
    connect(FMSaveAsk, &QAction::toggled, this, &TMainMenus::SaveAskToggled);
    connect(AddAction(settings, "MSubtitles", QStringLiteral("Subtitles &Settings")), &QAction::triggered, this,
            &TMainMenus::SubtitlesChosen);
    // How many jobs convert at once: one (as always), two up to the machine's cores, or Auto.
    FMConversionsAtOnce =
        AddMenu(settings, bar, "MConversionsAtOnceMenu", "MConversionsAtOnce", QStringLiteral("&Conversions at once"));
    // QActionGroup is exclusive by default, so checking one count unchecks the others.
    auto* atOnce = new QActionGroup(FMConversionsAtOnce);
    const int cores = CoreCount();
    // cores + 1 items: with 4 cores they are "1", "2", "3", "4" and "Auto", the last being Auto.
    for (int count = 1; count <= cores + 1; ++count) {
        const bool isAuto = count > cores;
        // The names run "MAtOnce1" ... "MAtOnceN", then "MAtOnceAuto".
        const std::string name = isAuto ? "MAtOnceAuto" : "MAtOnce" + std::to_string(count);
        QAction* item =
            AddAction(FMConversionsAtOnce, name.c_str(), isAuto ? QStringLiteral("&Auto") : QString::number(count));
        item->setCheckable(true);
        atOnce->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, count, isAuto] { emit ConversionsAtOnceChosen(isAuto ? 0 : count); });
    }
    FMWhenDone = AddMenu(settings, bar, "MWhenDoneMenu", "MWhenDone", QStringLiteral("&When done"));
    auto* whenDone = new QActionGroup(FMWhenDone);
    // The position in this array is the value sent and the index CheckWhenDone checks: 0 nothing,
    // 1 notify, 2 quit.
    const std::pair<const char*, QString> kWhenDone[] = {{"MWhenDoneNothing", QStringLiteral("Do &nothing")},
                                                         {"MWhenDoneNotify", QStringLiteral("Show a n&otification")},
                                                         {"MWhenDoneQuit", QStringLiteral("&Quit the program")}};
    for (int i = 0; i < 3; ++i) {
        QAction* item = AddAction(FMWhenDone, kWhenDone[i].first, kWhenDone[i].second);
        item->setCheckable(true);
        whenDone->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { emit WhenDoneChosen(i); });
    }
    FMLang = AddMenu(settings, bar, "MLangMenu", "MLang", QStringLiteral("&Language"));
    // Stays disabled until FillLanguages has items to show.
    FMLang->setEnabled(false);

    QMenu* help = AddMenu(nullptr, bar, "MHelp", "BtnMAbout", QStringLiteral("&Help"));
    connect(AddAction(help, "MAbout", QStringLiteral("&About")), &QAction::triggered, this, &TMainMenus::AboutChosen);

    // These pop-ups are not in the menu bar. They are parented to the window so that TranslateForm
    // and deletion reach them, and named for the language files.
    FOutputPopup = new QMenu(window);
    FOutputPopup->setObjectName(QStringLiteral("MC1"));
    FDVDMenu = new QMenu(window);
    FDVDMenu->setObjectName(QStringLiteral("DVDMenu"));
    FCDMenu = new QMenu(window);
    FCDMenu->setObjectName(QStringLiteral("CDMenu"));
}

// ---- "Convert to" menus ----------------------------------------------------------------------------

void TMainMenus::Fill(QMenu* menu, TMenuItem& model, TItemClick click)
{
    // clear() removes the old actions, so the menu can be filled again from a changed model.
    menu->clear();
    auto* group = new QActionGroup(menu);
    // Not exclusive: which items are checked is left to the model, through the click handler and
    // Check.
    group->setExclusive(false);
    for (TMenuItem& item : model.Items) {
        // An item with children becomes a sub-menu. Its checkable menu action shows the item's
        // Checked flag, and the sub-menu is filled recursively with the same click handler.
        if (!item.Items.empty()) {
            QMenu* sub = menu->addMenu(MenuText(item.Caption));
            sub->menuAction()->setCheckable(true);
            sub->menuAction()->setChecked(item.Checked);
            Fill(sub, item, click);
            continue;
        }
        QAction* action = menu->addAction(MenuText(item.Caption));
        action->setCheckable(true);
        action->setChecked(item.Checked);
        group->addAction(action);
        // The lambda keeps addresses of model items, so the menu must be filled again whenever the
        // model's item lists change size.
        TMenuItem* owner = &model;
        TMenuItem* it = &item;
        connect(action, &QAction::triggered, this, [click, owner, it] { click(*owner, *it); });
    }
}

// Pairs actions and model items by position and stops at the shorter list. It relies on the menu
// having been filled from this same model, with nothing inserted between items.
void TMainMenus::Check(QMenu* menu, const TMenuItem& model)
{
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size() && i < static_cast<int>(model.Items.size()); ++i) {
        const TMenuItem& item = model.Items[static_cast<size_t>(i)];
        actions[i]->setCheckable(true);
        actions[i]->setChecked(item.Checked);
        if (QMenu* sub = actions[i]->menu())
            Check(sub, item);
    }
}

// ---- languages -------------------------------------------------------------------------------------

void TMainMenus::FillLanguages(const QStringList& languages, const QString& current)
{
    FMLang->clear();
    auto* group = new QActionGroup(FMLang);
    // Exclusive, so choosing one language unchecks the rest.
    group->setExclusive(true);
    for (const QString& lang : languages) {
        QAction* action = FMLang->addAction(lang);
        action->setCheckable(true);
        // The action text is the language name itself, which CheckLanguage compares against.
        action->setChecked(lang == current);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, lang] { emit LanguageChosen(lang); });
    }
    FMLang->setEnabled(true);
}

void TMainMenus::CheckLanguage(const QString& current)
{
    // Matches on the visible text, so the language actions must not be renamed by translation.
    for (QAction* a : FMLang->actions())
        a->setChecked(a->text() == current);
}

// ---- drive menus -----------------------------------------------------------------------------------

void TMainMenus::FillDrives(const std::vector<std::string>& drives, const TMessages& msg)
{
    // All four menus are rebuilt from scratch, so a drive that has gone leaves no item behind.
    for (QMenu* m : {FDVDMenu, FMAddDVD, FMAddCD, FCDMenu})
        m->clear();
    // With no drives the DVD pair and the CD pair each get one disabled notice item.
    if (drives.empty()) {
        for (QMenu* m : {FDVDMenu, FMAddDVD})
            m->addAction(Q(msg[msgNoDvdDevice]))->setEnabled(false);
        for (QMenu* m : {FMAddCD, FCDMenu})
            m->addAction(Q(msg[msgNoCdDrive]))->setEnabled(false);
    }
    for (const std::string& drive : drives) {
        // Both the DVD and the CD menus use the DVD-device message: with that text "DVD" and drive
        // "/dev/sr0" the caption is "DVD (/dev/sr0)".
        const QString caption = Q(msg[msgDvdDevice]) + QStringLiteral(" (") + Q(drive) + QLatin1Char(')');
        for (QMenu* m : {FDVDMenu, FMAddDVD})
            connect(m->addAction(caption), &QAction::triggered, this, [this, drive] { emit DvdDriveChosen(Q(drive)); });
        for (QMenu* m : {FCDMenu, FMAddCD})
            connect(m->addAction(caption), &QAction::triggered, this, [this, drive] { emit CdDriveChosen(Q(drive)); });
    }
    for (QMenu* m : {FDVDMenu, FMAddDVD}) {
        m->addSeparator();
        connect(m->addAction(Q(msg[msgSelectDvdIso])), &QAction::triggered, this, &TMainMenus::DvdIsoChosen);
        connect(m->addAction(Q(msg[msgSelectDvdFolder])), &QAction::triggered, this, &TMainMenus::DvdFolderChosen);
    }
    for (QMenu* m : {FCDMenu, FMAddCD}) {
        m->addSeparator();
        connect(m->addAction(Q(msg[msgCdImageItem])), &QAction::triggered, this, &TMainMenus::CdImageChosen);
    }
}

void TMainMenus::CheckConversionsAtOnce(int count)
{
    const QList<QAction*> items = FMConversionsAtOnce->actions();
    // The last item is Auto; a count beyond the cores checks the highest number.
    const int index = count <= 0 ? int(items.size()) - 1 : std::min(count, int(items.size()) - 1) - 1;
    items.at(index)->setChecked(true);
}

void TMainMenus::CheckWhenDone(int whenDone)
{
    // Values outside 0 to 2 are clamped, so a bad stored value still checks a real item.
    FMWhenDone->actions().at(std::clamp(whenDone, 0, 2))->setChecked(true);
}
