// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/VolumeBar.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

TVolumeBar::TVolumeBar(QWidget* parent) : TPointerBar(fwDrag, parent)
{
    setObjectName(QStringLiteral("ImgVolume"));
    setMinimumSize(50, 18);
    // Strong focus lets the bar take focus by Tab or click, so the arrow keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

int TVolumeBar::StepAt(int x, int width)
{
    if (width <= 0)
        return 0;
    // With a width of 60 and x = 35: 35*100/60 = 58, then 58*5/100 = 2, which is step 2 (level 3).
    // The clamp covers x at or past the width and negative x when dragging outside the bar.
    int a = x * 100 / width * 5 / 100;
    return std::clamp(a, 0, 4);
}

void TVolumeBar::SetLevel(int level)
{
    // Level 0 lights no bar, and 5 lights all of them.
    FLevel = std::clamp(level, 0, 5);
    update();
}

void TVolumeBar::Pointed(const QPointF& position)
{
    // The step is 0..4, so the pointer always picks a level from 1 to 5.
    int level = StepAt(position.toPoint().x(), width()) + 1;
    SetLevel(level);
    // LevelChosen is emitted on each press and each drag move, even when the level is unchanged.
    emit LevelChosen(level);
}

void TVolumeBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int steps = 5;
    const double w = width() / double(steps);
    const QColor on = palette().color(isEnabled() ? QPalette::Highlight : QPalette::Mid);
    const QColor off = palette().color(QPalette::Mid).lighter(130);
    for (int i = 0; i < steps; ++i) {
        // The bars rise in height: bar i is (i+1)/5 of the widget's height, with a 1-pixel gap on
        // each side.
        double h = height() * (i + 1) / double(steps);
        QRectF bar(i * w + 1, height() - h, w - 2, h);
        // The first FLevel bars are lit.
        p.fillRect(bar, i < FLevel ? on : off);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TVolumeBar::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        step = -1;
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        step = 1;
    if (step == 0) {
        TPointerBar::keyPressEvent(event);
        return;
    }
    // Like the pointer, the keys cannot reach 0; at level 1, Left still emits 1.
    const int level = std::clamp(FLevel + step, 1, 5);
    SetLevel(level);
    emit LevelChosen(level);
}
