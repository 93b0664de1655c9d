// SPDX-License-Identifier: GPL-3.0-or-later
// Burns subtitle cues into frame pictures: decides how long a text stays on screen (a fixed time, or
// the intelligent-subtitles reading time with a queue of waiting texts), splits and shrinks long lines,
// reads the inline style tags, places the lines near the bottom and draws them with a black outline.
// Runs on the user-interface thread; the running state is plain data shared with the per-frame step.
#pragma once

#include "subtitles/SubtitleSettings.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

class QPainter;

// Where and how a text is drawn into a picture of a given size.
struct TSubtitleLayout {
    QStringList Lines;    // the display lines, 1 to 3
    QFont Font;           // the measuring font after splitting and shrinking (bold)
    int FontHeight = 0;   // pixel height of that font
    int BlockWidth = 0;   // text block width
    int BlockHeight = 0;  // text block height
    int Left = 0;         // text block position
    int Top = 0;
    int Outline = 0;  // outline width in pixels, 0 for none
};

class TSubtitleRenderer {
public:
    // The largest display time the reading-time rule gives a text that is not doubled.
    static constexpr int64_t MaxReadingTime = 5500;
    // Texts that may wait their turn. Cues that come faster than they can be read would otherwise pile
    // up and the drawing fall ever further behind the picture; beyond this the oldest waiting text,
    // whose time has passed, gives way to the one that is due.
    static constexpr int MostWaiting = 2;

    TSubtitleSettings Settings;

    // Running state.
    int64_t Clock = 0;             // time of the current frame in milliseconds, set before each call
    int64_t DisplayLength = 4000;  // how long the current text stays, in milliseconds
    int64_t EndTime = 0;           // clock at scheduling + display length
    bool Showing = false;          // a text is on screen
    QString CurrentText;           // the text on screen
    QStringList Queue;             // texts waiting their turn (intelligent subtitles)
    int64_t NextGap = 0;           // from the start of the last scheduled or queued cue to the next cue

    // Clears the clock, display length, end time and showing flag (at the start of every job); the
    // current text and the queue stay.
    void ResetRunning();
    // The fixed display time changed: the display length follows it.
    void NapisyCzasChange();

    // tylkopisz false: schedules txt (wew: it comes from the queue; nexttxt: milliseconds from this
    // cue's start to the next cue's start, 0 from the queue). tylkopisz true: draws txt onto frame.
    void PiszTXT(const QString& txt, bool wew, int32_t nexttxt, bool tylkopisz, QImage* frame = nullptr);

    // Lines, font and block of txt on a picture of width x height.
    TSubtitleLayout Layout(const QString& txt, int width, int height) const;
    // Draws txt onto the picture.
    void Draw(QImage& frame, const QString& txt) const;
    // Draws text with its top-left corner at (DX, DY) in the painter's font with family TextName:
    // (Ramka + 1)^2 black copies offset by 0..Ramka in each direction, then once in TextColor offset
    // by Ramka / 2. RamkaColor is not used; the outline is always black.
    static void DrawAATextDIVX(QPainter& painter, int DX, int DY, int Ramka, const QColor& RamkaColor,
                               const QColor& TextColor, const QString& TextName, const QString& Text);

private:
    void Schedule(const QString& txt, bool wew, int32_t nexttxt);
};
