// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/VolumeBar.h"

#include <QPainter>

#include <algorithm>

TVolumeBar::TVolumeBar(QWidget* parent) : TPointerBar(fwDrag, parent)
{
    setObjectName(QStringLiteral("ImgVolume"));
    setMinimumSize(50, 18);
}

int TVolumeBar::StepAt(int x, int width)
{
    if (width <= 0)
        return 0;
    int a = x * 100 / width * 5 / 100;
    return std::clamp(a, 0, 4);
}

void TVolumeBar::SetLevel(int level)
{
    FLevel = std::clamp(level, 0, 5);
    update();
}

void TVolumeBar::Pointed(const QPointF& position)
{
    int level = StepAt(position.toPoint().x(), width()) + 1;
    SetLevel(level);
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
        double h = height() * (i + 1) / double(steps);
        QRectF bar(i * w + 1, height() - h, w - 2, h);
        p.fillRect(bar, i < FLevel ? on : off);
    }
}
