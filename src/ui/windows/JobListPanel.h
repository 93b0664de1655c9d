// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's job list panel: the list view over the job list's model, the column titles the
// language files translate (hidden labels LLSource ... LLConvertTo, LLState), and the row of buttons below the
// list (the CSelectALL check box, Select all, Remove selected, Remove all) with their enabling. What the
// buttons do is the main window's: its event handlers (BtnRemoveClick, ...) act; the panel reports the
// clicks.
#pragma once

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class TJobList;
class TJobListModel;
class TJobListView;
struct TControlState;

class TJobListPanel : public QWidget {
    Q_OBJECT
public:
    TJobListPanel(TJobList& list, QWidget* parent);

    TJobListView* View() const { return FView; }
    TJobListModel* Model() const { return FModel; }
    // The row selected in the view, -1 when none is.
    int SelectedRow() const;
    // The rows follow the job list (rows added or removed), and so does the selection.
    void Sync();
    // Every row is drawn again (progress, links, checks).
    void Repaint();
    // The column titles from the (translated) header labels.
    void SyncHeaders();
    // The CSelectALL check box.
    void SetAllChecked(bool checked);
    // Select all, Remove selected and Remove all, enabled as the job list says.
    void ApplyControls(const TControlState& state);

signals:
    // The view's selection changed.
    void SelectionChanged();
    // A row's check box changed by the user.
    void CheckChanged(int row);
    void AllCheckedClicked(bool checked);
    void SelectAllClicked();
    void RemoveClicked();
    void RemoveAllClicked();

private:
    TJobList& FList;
    TJobListModel* FModel;
    TJobListView* FView;
    QCheckBox* FCSelectALL;
    QPushButton* FSelectAll;
    QPushButton* FRemove;
    QPushButton* FRemoveAll;
    std::vector<QLabel*> FHeaderLabels;
};
