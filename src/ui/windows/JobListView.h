// SPDX-License-Identifier: GPL-3.0-or-later
// The job list's view: a table whose rows draw their own subtitle link and check box, their output button
// (or, while converting, a progress bar) and the Stop/Info link, as the job list's DrawRow says. Clicks
// on those parts become signals. The keyboard: the list is one Tab stop, arrows move inside it, Space
// ticks the current row and Delete asks for the selected row to be removed; the current row shows a
// focus frame while the list has the focus.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class TJobList;
struct TRowView;

class TJobListView : public QTableView {
    Q_OBJECT
public:
    explicit TJobListView(TJobList& list, QWidget* parent = nullptr);
    TJobList& List() { return FList; }

    // The parts of a row, in viewport coordinates (empty when the row does not show them now).
    QRect SubtitleLinkRect(int row) const;
    QRect SubtitleCheckRect(int row) const;
    QRect OutputButtonRect(int row) const;
    QRect ConvertLinkRect(int row) const;

    // The parts inside one cell.
    struct TCellParts {
        QRect Link, Check, Button, Bar;
    };
    TCellParts SubtitleParts(const QRect& cell, const TRowView& v) const;
    TCellParts ConvertParts(const QRect& cell, const TRowView& v) const;

signals:
    void SubtitleLinkClicked(int row);
    void SubtitleCheckClicked(int row);
    void OutputButtonClicked(int row, const QPoint& globalPos);
    void ConvertLinkClicked(int row);
    void FilesDropped(const QStringList& names);
    // Delete pressed on the list.
    void DeletePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRect CellRect(int row, int column) const;
    TJobList& FList;
};

class TJobRowDelegate : public QStyledItemDelegate {
public:
    explicit TJobRowDelegate(TJobListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void PaintSubtitles(QPainter* p, const QStyleOptionViewItem& option, const TRowView& v) const;
    void PaintConvertTo(QPainter* p, const QStyleOptionViewItem& option, const TRowView& v) const;
    void PaintLink(QPainter* p, const QRect& r, const QString& text, const QStyleOptionViewItem& option) const;
    void PaintFocus(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    TJobListView* FView;
};

// Background of the selected row.
inline constexpr QRgb kSelectedRowColour = 0xFFDCF1FF;  // RGB(220, 241, 255)
