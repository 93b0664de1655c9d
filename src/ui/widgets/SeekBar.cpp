// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/SeekBar.h"

#include <QPainter>

#include <algorithm>

TSeekBar::TSeekBar(QWidget* parent) : TPointerBar(fwRelease, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(18);
}

void TSeekBar::SetPosition(int value)
{
    // Positions are kept within 0..Maximum.
    FPosition = std::clamp(value, 0, Maximum);
    update();
}

void TSeekBar::SetSelection(int start, int end)
{
    // The values are stored as given; when start is greater than end, no range is painted.
    FSelStart = start;
    FSelEnd = end;
    update();
}

void TSeekBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width() - 1, mid = height() / 2;
    const QPalette& pal = palette();
    // The groove is 5 pixels tall around the middle line; it uses Mid when enabled and Midlight
    // when disabled.
    p.fillRect(0, mid - 2, w, 5, pal.color(isEnabled() ? QPalette::Mid : QPalette::Midlight));
    if (FSelStart <= FSelEnd)
        p.fillRect(FSelStart * w / Maximum, mid - 3, std::max((FSelEnd - FSelStart) * w / Maximum, 1), 7,
                   pal.color(QPalette::Highlight));
    if (isEnabled()) {
        int x = FPosition * w / Maximum;
        // The 5-pixel marker is centred on x but clamped so it stays inside the bar; it is drawn
        // only when enabled.
        p.fillRect(std::clamp(x - 2, 0, w - 4), 1, 5, height() - 2, pal.color(QPalette::Text));
    }
}

void TSeekBar::Pointed(const QPointF& position)
{
    // The fraction is clamped because the release can happen outside the widget; a zero width is
    // skipped to avoid dividing by zero.
    if (width() > 0)
        emit SeekRequested(std::clamp(position.x() / width(), 0.0, 1.0));
}
