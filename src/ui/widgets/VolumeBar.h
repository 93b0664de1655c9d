// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's volume bar: five steps; pressing or dragging with the left button picks the step under
// the pointer.
#pragma once

#include "ui/widgets/PointerBar.h"

class TVolumeBar : public TPointerBar {
    Q_OBJECT
public:
    explicit TVolumeBar(QWidget* parent = nullptr);
    int Level() const { return FLevel; }  // 1..5 (0 shows no bar)
    void SetLevel(int level);
    QSize sizeHint() const override { return {60, 20}; }

    // The step under the pointer: a = x * 100 / width * 5 / 100 (truncated); the level is a + 1 and the
    // playback volume a * 2000 + 2000.
    static int StepAt(int x, int width);

signals:
    void LevelChosen(int level);

protected:
    void paintEvent(QPaintEvent*) override;
    // Left/Down and Right/Up step the level by one (1..5), as a click on the step beside it would.
    void keyPressEvent(QKeyEvent* event) override;
    void Pointed(const QPointF& position) override;

private:
    int FLevel = 4;
};
