// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menus: File, Settings and Help in the menu bar, the "Convert to" menus (the default
// conversion and a row's pop-up) filled from their models, the language menu, and the drive menus (the
// Add DVD and Add CD buttons' and the File menu's). It builds and fills them; what their items do is
// the main window's (OpenLang, DoDVDMenuClick ...), which the items reach as signals.
#pragma once

#include "jobs/OutputChoice.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class TMessages;

class TMainMenus : public QObject {
    Q_OBJECT
public:
    // Builds the menu bar of window (Exit closes it) and the drive and pop-up menus.
    explicit TMainMenus(QMainWindow* window);

    QMenu* DVDMenu() const { return FDVDMenu; }
    QMenu* CDMenu() const { return FCDMenu; }
    QMenu* OutputPopup() const { return FOutputPopup; }
    QMenu* LanguageMenu() const { return FMLang; }
    QMenu* DefaultConversionMenu() const { return FMDefaultConversion; }
    // "Always ask where to save the file" (checkable).
    QAction* SaveAsk() const { return FMSaveAsk; }
    // "Open job list..." (disabled while a batch runs).
    QAction* OpenJobList() const { return FMOpenJobList; }

    // A click on a leaf item: the menu model holding it and the item.
    using TItemClick = std::function<void(TMenuItem& parent, TMenuItem& item)>;
    // Fills menu from model (sub-menus for items with items), each item checked as the model says.
    void Fill(QMenu* menu, TMenuItem& model, TItemClick click);
    // Checks the items of a filled menu again as the model says.
    static void Check(QMenu* menu, const TMenuItem& model);
    // The language menu: one exclusive item per language, current checked; enabled from then on.
    void FillLanguages(const QStringList& languages, const QString& current);
    void CheckLanguage(const QString& current);
    // The four drive menus afresh: per drive Messages[8] + " (" + drive + ")"; without drives the disabled
    // "No DVD Device found" (in the CD menus "No CD drive found"); the DVD menus end with the ISO file
    // and folder items, the CD menus with the CD image item.
    void FillDrives(const std::vector<std::string>& drives, const TMessages& messages);
    // Settings > "Conversions at once" (1 up to cores, Auto = 0) and "When done" (TWhenDone's order):
    // the item of the value checked.
    void CheckConversionsAtOnce(int count);
    void CheckWhenDone(int whenDone);

signals:
    void AddFileChosen();
    void AddFolderChosen();
    void OpenJobListChosen();
    void SaveJobListChosen();
    void CheckFailedChosen();
    void SaveAskToggled(bool on);
    void SubtitlesChosen();
    void AboutChosen();
    void LanguageChosen(const QString& language);
    void DvdDriveChosen(const QString& drive);
    void CdDriveChosen(const QString& drive);
    void DvdIsoChosen();
    void DvdFolderChosen();
    void CdImageChosen();
    void ConversionsAtOnceChosen(int count);
    void WhenDoneChosen(int whenDone);

private:
    QMenu *FMAddDVD, *FMAddCD, *FDVDMenu, *FCDMenu;  // the drive menus
    QMenu *FMDefaultConversion, *FMLang, *FOutputPopup;
    QAction* FMSaveAsk;
    QAction* FMOpenJobList;
    QMenu *FMConversionsAtOnce, *FMWhenDone;
};
