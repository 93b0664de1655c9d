// SPDX-License-Identifier: GPL-3.0-or-later
// A position bar: shows a position (and, as the trim bar, the trimmed range) and asks to seek where it
// is pressed and released.
#pragma once

#include "ui/widgets/PointerBar.h"

class TSeekBar : public TPointerBar {
    Q_OBJECT
public:
    static constexpr int Maximum = 1000;
    explicit TSeekBar(QWidget* parent = nullptr);

    int Position() const { return FPosition; }
    void SetPosition(int value);
    // The selected range (the trim bar); no range when start > end.
    void SetSelection(int start, int end);
    int SelStart() const { return FSelStart; }
    int SelEnd() const { return FSelEnd; }
    QSize sizeHint() const override { return {200, 18}; }

signals:
    // Pressed or released at a fraction 0..1 of the bar.
    void SeekRequested(double fraction);

protected:
    void paintEvent(QPaintEvent*) override;
    void Pointed(const QPointF& position) override;

private:
    int FPosition = 0;
    int FSelStart = 1;
    int FSelEnd = 0;
};
