// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/JobListView.h"

#include "jobs/JobList.h"
#include "ui/windows/JobListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>

namespace {

// kPad is the gap around links and boxes inside a cell, and kCheckSize is the side of the subtitle
// check box.
constexpr int kPad = 4;
constexpr int kCheckSize = 16;

}  // namespace

// Rows are selected whole and one at a time, nothing can be edited, and the view only accepts
// drops. The delegate draws the subtitle and convert-to columns itself.
TJobListView::TJobListView(TJobList& list, QWidget* parent) : QTableView(parent), FList(list)
{
    setItemDelegate(new TJobRowDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(26);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // Tab leaves the list; the arrows move inside it.
    setTabKeyNavigation(false);
    // Selected rows use kSelectedRowColour whether or not the view has focus, and their text keeps
    // the normal text colour. The delegate fills the two custom columns with the same colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, QColor::fromRgb(kSelectedRowColour));
    pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor::fromRgb(kSelectedRowColour));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Text));
    setPalette(pal);
}

// Returns an empty rect for a row beyond either the model's or the list's count; callers test
// isEmpty().
QRect TJobListView::CellRect(int row, int column) const
{
    if (!model() || row < 0 || row >= model()->rowCount() || row >= FList.Count())
        return {};
    return visualRect(model()->index(row, column));
}

// This geometry is shared by the delegate's painting and by mousePressEvent's hit tests, so a
// click lands on what was drawn. The link sits at the left, its text width plus 2. The box sits to
// its right, vertically centred: in a cell with top 0 and height 26, center().y() is 12, so the
// box spans y 5 to 20.
TJobListView::TCellParts TJobListView::SubtitleParts(const QRect& cell, const TRowView& v) const
{
    TCellParts parts;
    if (!v.SubtitlePanelVisible)
        return parts;
    QFontMetrics fm(font());
    int linkWidth = fm.horizontalAdvance(QString::fromStdString(v.SubtitleLink)) + 2;
    parts.Link = QRect(cell.left() + kPad, cell.top(), linkWidth, cell.height());
    if (v.SubtitleCheckVisible)
        parts.Check =
            QRect(parts.Link.right() + kPad + 2, cell.center().y() - kCheckSize / 2 + 1, kCheckSize, kCheckSize);
    return parts;
}

// The link is right-aligned and the button or bar fills the rest. Example: a cell with left 0,
// width 230 and a link 50 wide gives link.left = 229 − 4 − 50 = 175. The rest then starts at x 2
// and is 169 wide and 22 high; the bar is that area with 3 pixels taken off the top and bottom.
TJobListView::TCellParts TJobListView::ConvertParts(const QRect& cell, const TRowView& v) const
{
    TCellParts parts;
    QFontMetrics fm(font());
    int linkWidth = fm.horizontalAdvance(QString::fromStdString(v.ConvertLink)) + 2;
    parts.Link = QRect(cell.right() - kPad - linkWidth, cell.top(), linkWidth, cell.height());
    QRect rest(cell.left() + 2, cell.top() + 2, parts.Link.left() - cell.left() - 2 - kPad, cell.height() - 4);
    if (v.OutputButtonVisible)
        parts.Button = rest;
    if (v.ProgressVisible)
        parts.Bar = rest.adjusted(0, 3, 0, -3);
    return parts;
}

// These four helpers recompute the layout from the row's current view at the moment of the click.
QRect TJobListView::SubtitleLinkRect(int row) const
{
    QRect cell = CellRect(row, TJobListModel::colSubtitles);
    return cell.isEmpty() ? QRect() : SubtitleParts(cell, FList.DrawRow(row)).Link;
}

QRect TJobListView::SubtitleCheckRect(int row) const
{
    QRect cell = CellRect(row, TJobListModel::colSubtitles);
    return cell.isEmpty() ? QRect() : SubtitleParts(cell, FList.DrawRow(row)).Check;
}

QRect TJobListView::OutputButtonRect(int row) const
{
    QRect cell = CellRect(row, TJobListModel::colConvertTo);
    return cell.isEmpty() ? QRect() : ConvertParts(cell, FList.DrawRow(row)).Button;
}

QRect TJobListView::ConvertLinkRect(int row) const
{
    QRect cell = CellRect(row, TJobListModel::colConvertTo);
    return cell.isEmpty() ? QRect() : ConvertParts(cell, FList.DrawRow(row)).Link;
}

// Hits on the check box, the subtitle link or the output button select the row and emit a signal.
// A hit on the convert link emits without selecting. These cases return early, skipping the base
// class's handling; any other press gets the normal selection behaviour.
void TJobListView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        const int row = index.row();
        if (index.column() == TJobListModel::colSubtitles) {
            // The check box is tested before the link.
            if (SubtitleCheckRect(row).contains(pos)) {
                selectRow(row);
                emit SubtitleCheckClicked(row);
                return;
            }
            if (SubtitleLinkRect(row).contains(pos)) {
                selectRow(row);
                emit SubtitleLinkClicked(row);
                return;
            }
        } else if (index.column() == TJobListModel::colConvertTo) {
            if (ConvertLinkRect(row).contains(pos)) {
                emit ConvertLinkClicked(row);
                return;
            }
            if (OutputButtonRect(row).contains(pos)) {
                selectRow(row);
                // Passes the click's screen position with the row.
                emit OutputButtonClicked(row, event->globalPosition().toPoint());
                return;
            }
        }
    }
    QTableView::mousePressEvent(event);
}

// Space toggles the current row's check through the model's setData, so CheckChanged fires just as
// for a mouse click. Delete is reported to listeners. Both work only with no modifier keys held.
void TJobListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (event->modifiers() == Qt::NoModifier && current.isValid()) {
        if (event->key() == Qt::Key_Space) {
            const QModelIndex check = model()->index(current.row(), TJobListModel::colCheck);
            const bool on = model()->data(check, Qt::CheckStateRole).toInt() == Qt::Checked;
            model()->setData(check, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            emit DeletePressed();
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TJobListView::focusInEvent(QFocusEvent* event)
{
    // The keyboard arrives on a row: the selected one, else the first.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0) {
        const QModelIndexList rows = selectionModel()->selectedRows();
        const int row = rows.isEmpty() ? 0 : rows.first().row();
        // NoUpdate sets the current row without changing the selection.
        selectionModel()->setCurrentIndex(model()->index(row, TJobListModel::colSource), QItemSelectionModel::NoUpdate);
    }
    QTableView::focusInEvent(event);
    // Forces a repaint so PaintFocus draws the row frame, or removes it in focusOutEvent.
    viewport()->update();
}

void TJobListView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

namespace {

// Keeps only local-file URLs. A missing mime object or data without URLs gives an empty list.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList names;
    if (!mime || !mime->hasUrls())
        return names;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    return names;
}

}  // namespace

// A drag is accepted only when it carries at least one local file; dragMoveEvent applies the same
// test.
void TJobListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TJobListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// Drops without local files are left unaccepted and emit nothing.
void TJobListView::dropEvent(QDropEvent* event)
{
    QStringList names = LocalFiles(event->mimeData());
    if (names.isEmpty())
        return;
    event->acceptProposedAction();
    emit FilesDropped(names);
}

TJobRowDelegate::TJobRowDelegate(TJobListView* view) : QStyledItemDelegate(view), FView(view) {}

// Keeps every row at least 26 pixels high, the same as the vertical header's fixed section size.
QSize TJobRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {s.width(), std::max(s.height(), 26)};
}

// Draws the text underlined in the palette's link colour; empty text draws nothing.
void TJobRowDelegate::PaintLink(QPainter* p, const QRect& r, const QString& text,
                                const QStyleOptionViewItem& option) const
{
    if (text.isEmpty())
        return;
    QFont f = option.font;
    f.setUnderline(true);
    p->setFont(f);
    p->setPen(option.palette.color(QPalette::Link));
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The check box is only a drawn style primitive, not a widget, so its clicks are caught by
// TJobListView::mousePressEvent through the same geometry.
void TJobRowDelegate::PaintSubtitles(QPainter* p, const QStyleOptionViewItem& option, const TRowView& v) const
{
    auto parts = FView->SubtitleParts(option.rect, v);
    if (!v.SubtitlePanelVisible)
        return;
    PaintLink(p, parts.Link, QString::fromStdString(v.SubtitleLink), option);
    if (!parts.Check.isEmpty()) {
        QStyleOptionButton box;
        box.rect = parts.Check;
        box.state = QStyle::State_Enabled | (v.SubtitleChecked ? QStyle::State_On : QStyle::State_Off);
        FView->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, FView);
    }
}

// The button is drawn with a menu indicator. Its text leaves 6 pixels on the left and 18 on the
// right for the arrow, and is cut with an ellipsis when too long. The bar runs from 0 to 100 and
// shows the value as text, for example 42 gives "42%".
void TJobRowDelegate::PaintConvertTo(QPainter* p, const QStyleOptionViewItem& option, const TRowView& v) const
{
    auto parts = FView->ConvertParts(option.rect, v);
    QStyle* style = FView->style();
    if (!parts.Button.isEmpty()) {
        QStyleOptionButton button;
        button.rect = parts.Button;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.features = QStyleOptionButton::HasMenu;
        button.palette = option.palette;
        style->drawControl(QStyle::CE_PushButtonBevel, &button, p, FView);
        QRect textRect = parts.Button.adjusted(6, 0, -18, 0);
        p->setPen(option.palette.color(QPalette::ButtonText));
        p->setFont(option.font);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(QString::fromStdString(v.OutputButtonText), Qt::ElideRight,
                                                  textRect.width()));
    }
    if (!parts.Bar.isEmpty()) {
        QStyleOptionProgressBar bar;
        bar.rect = parts.Bar;
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = v.Progress;
        bar.textVisible = true;
        bar.text = QStringLiteral("%1%").arg(v.Progress);
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        bar.palette = option.palette;
        style->drawControl(QStyle::CE_ProgressBar, &bar, p, FView);
    }
    PaintLink(p, parts.Link, QString::fromStdString(v.ConvertLink), option);
}

void TJobRowDelegate::PaintFocus(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // One frame around the whole current row while the list has the keyboard: its top and bottom edge in
    // every cell, the left edge in the first column and the right edge in the last.
    if (!FView->hasFocus() || FView->currentIndex().row() != index.row())
        return;
    p->save();
    // darker(160) draws the frame noticeably darker than the selection fill, so it stays visible
    // on a selected row.
    QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight).darker(160));
    pen.setWidth(2);
    p->setPen(pen);
    const QRect r = option.rect.adjusted(1, 1, -1, -1);
    p->drawLine(r.topLeft(), r.topRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    if (index.column() == 0)
        p->drawLine(r.topLeft(), r.bottomLeft());
    if (index.column() == index.model()->columnCount() - 1)
        p->drawLine(r.topRight(), r.bottomRight());
    p->restore();
}

// Removes the per-cell focus flag so the style draws no focus rectangle around a single cell;
// PaintFocus frames the whole row instead.
void TJobRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    opt.state &= ~QStyle::State_HasFocus;
    const int column = index.column();
    if (column != TJobListModel::colSubtitles && column != TJobListModel::colConvertTo) {
        // A selected row keeps the state's colour.
        const QVariant colour = index.data(Qt::ForegroundRole);
        // A selected row would otherwise draw its text in HighlightedText, so the state's colour
        // is copied there and a failed row stays red when selected.
        if (colour.isValid())
            opt.palette.setColor(QPalette::HighlightedText, colour.value<QColor>());
        QStyledItemDelegate::paint(painter, opt, index);
        PaintFocus(painter, opt, index);
        return;
    }
    // Skips painting for rows the list no longer has.
    if (index.row() >= FView->List().Count())
        return;
    TRowView v = FView->List().DrawRow(index.row());
    painter->save();
    // These columns bypass the base paint, so the selection fill has to be drawn here.
    if (opt.state & QStyle::State_Selected)
        painter->fillRect(opt.rect, QColor::fromRgb(kSelectedRowColour));
    if (column == TJobListModel::colSubtitles)
        PaintSubtitles(painter, opt, v);
    else
        PaintConvertTo(painter, opt, v);
    painter->restore();
    PaintFocus(painter, opt, index);
}
