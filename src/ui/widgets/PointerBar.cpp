// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/PointerBar.h"

#include <QMouseEvent>

TPointerBar::TPointerBar(TFollow follow, QWidget* parent) : QWidget(parent), FFollow(follow)
{
    setCursor(Qt::PointingHandCursor);
}

void TPointerBar::mousePressEvent(QMouseEvent* event)
{
    // A press is always reported, whatever the follow mode.
    if (event->button() == Qt::LeftButton)
        Pointed(event->position());
}

void TPointerBar::mouseReleaseEvent(QMouseEvent* event)
{
    // In drag mode the release goes to the base handler; only release mode reports where the
    // button is let go.
    if (FFollow != fwRelease)
        return QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Pointed(event->position());
}

void TPointerBar::mouseMoveEvent(QMouseEvent* event)
{
    // In release mode moves are ignored, so the value is picked only at the press and the release.
    if (FFollow != fwDrag)
        return QWidget::mouseMoveEvent(event);
    // During a move, buttons() holds the buttons held down; the move itself has no button of its
    // own.
    if (event->buttons() & Qt::LeftButton)
        Pointed(event->position());
}
