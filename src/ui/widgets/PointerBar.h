// SPDX-License-Identifier: GPL-3.0-or-later
// A small painted bar that picks a value under the pointer (the seek bar, the volume bar): it shows the
// pointing-hand cursor and hands each left-button press, and then the release or each move with the
// button held, to Pointed with the pointer's position.
#pragma once

#include <QWidget>

class TPointerBar : public QWidget {
    Q_OBJECT
public:
    // After the press, the pointer counts again where it is released, or wherever it is dragged.
    enum TFollow { fwRelease, fwDrag };

protected:
    TPointerBar(TFollow follow, QWidget* parent);
    // The left button at position (widget coordinates).
    virtual void Pointed(const QPointF& position) = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TFollow FFollow;
};
