// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/JobListPanel.h"

#include "jobs/ControlState.h"
#include "jobs/JobList.h"
#include "ui/widgets/IconButton.h"
#include "ui/windows/JobListModel.h"
#include "ui/windows/JobListView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The panel parents both the model and the view, so they are deleted with it.
TJobListPanel::TJobListPanel(TJobList& list, QWidget* parent) : QWidget(parent), FList(list)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);  // as the window's middle row
    FModel = new TJobListModel(FList, this);
    FView = new TJobListView(FList, this);
    FView->setObjectName(QStringLiteral("ListView"));
    FView->setModel(FModel);
    QHeaderView* header = FView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Source takes the spare width and the check column keeps a fixed 28 pixels. The other columns
    // start at the widths below and can be resized by the user.
    header->setSectionResizeMode(TJobListModel::colSource, QHeaderView::Stretch);
    header->setSectionResizeMode(TJobListModel::colCheck, QHeaderView::Fixed);
    header->resizeSection(TJobListModel::colCheck, 28);
    header->resizeSection(TJobListModel::colLength, 72);
    header->resizeSection(TJobListModel::colSubtitles, 90);
    header->resizeSection(TJobListModel::colSize, 90);
    header->resizeSection(TJobListModel::colConvertTo, 230);
    header->resizeSection(TJobListModel::colState, 130);
    FView->setMinimumWidth(400);
    layout->addWidget(FView, 1);
    // The view has a selection model only after setModel, so this connection must follow it.
    connect(FView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit SelectionChanged(); });
    // Re-emits the model's signal as the panel's own.
    connect(FModel, &TJobListModel::CheckChanged, this, &TJobListPanel::CheckChanged);

    // The window's own column titles; the list's header shows them.
    const char* headerNames[] = {"LLSource", "LLLength", "LLSubtitles", "LLSize", "LLConvertTo", "LLState"};
    // Parallel to headerNames. Entry i becomes the title of column i + 1 through SyncHeaders, so
    // the order must follow TColumn from colSource to colState.
    const char* headerTexts[] = {"Source", "Length", "Subtitles", "Estimate Size", "Convert to...", "State"};
    for (size_t i = 0; i < std::size(headerNames); ++i) {
        auto* label = new QLabel(QLatin1String(headerTexts[i]), this);
        label->setObjectName(QLatin1String(headerNames[i]));
        label->hide();
        FHeaderLabels.push_back(label);
    }
    // Pushes the initial English texts into the model.
    SyncHeaders();

    auto* buttons = new QHBoxLayout;
    FCSelectALL = new QCheckBox(this);
    FCSelectALL->setObjectName(QStringLiteral("CSelectALL"));
    // clicked fires only on user action, so SetAllChecked's setChecked does not report a click
    // back.
    connect(FCSelectALL, &QCheckBox::clicked, this, &TJobListPanel::AllCheckedClicked);
    FSelectAll =
        IconButton("BtnSelectALL", QStringLiteral("Select all"), "edit-select-all", QStyle::SP_DialogApplyButton, this);
    FRemove =
        IconButton("BtnRemove", QStringLiteral("Remove selected"), "list-remove", QStyle::SP_DialogDiscardButton, this);
    FRemoveAll = IconButton("BtnRemoveAll", QStringLiteral("Remove all"), "edit-clear", QStyle::SP_TrashIcon, this);
    connect(FSelectAll, &QPushButton::clicked, this, &TJobListPanel::SelectAllClicked);
    connect(FRemove, &QPushButton::clicked, this, &TJobListPanel::RemoveClicked);
    connect(FRemoveAll, &QPushButton::clicked, this, &TJobListPanel::RemoveAllClicked);
    buttons->addWidget(FCSelectALL);
    buttons->addWidget(FSelectAll);
    buttons->addWidget(FRemove);
    buttons->addWidget(FRemoveAll);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// The view allows a single selection, so the first selected row is the only one.
int TJobListPanel::SelectedRow() const
{
    QModelIndexList rows = FView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Reloads only when the model's count has drifted from the list, then moves the view's selection
// to the list's selected row, or clears it when the list has none.
void TJobListPanel::Sync()
{
    if (FModel->rowCount() != FList.Count())
        FModel->Reload();
    const int selected = FList.Selected();
    if (selected != SelectedRow()) {
        // Blocks selectionChanged while the view is aligned with the list, so SelectionChanged is
        // not emitted for a change that came from the list itself.
        QSignalBlocker block(FView->selectionModel());
        if (selected >= 0)
            FView->selectRow(selected);
        else
            FView->clearSelection();
        FView->viewport()->update();
    }
}

void TJobListPanel::Repaint()
{
    FModel->Repaint();
    FView->viewport()->update();
}

// Reads the hidden labels in order; call it again after a translation changes their texts.
void TJobListPanel::SyncHeaders()
{
    QStringList titles;
    for (QLabel* label : FHeaderLabels)
        titles << label->text();
    FModel->SetHeaders(titles);
}

void TJobListPanel::SetAllChecked(bool checked)
{
    FCSelectALL->setChecked(checked);
}

void TJobListPanel::ApplyControls(const TControlState& s)
{
    FRemove->setEnabled(s.RemoveSelectedEnabled);
    FRemoveAll->setEnabled(s.RemoveAllEnabled);
    FSelectAll->setEnabled(s.SelectAllEnabled);
}
