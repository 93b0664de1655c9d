// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/SubtitleLineTags.h"
#include "subtitles/SubtitleRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "QtPrinters.h"

namespace {

// ---- settings ----

TEST(SubtitleSettings, DefaultsAndRanges)
{
    TSubtitleSettings s;
    EXPECT_EQ(s.FontName(), "Arial");
    EXPECT_EQ(s.FontSize(), 20);
    EXPECT_EQ(s.FontColor(), QColor(Qt::white));
    EXPECT_EQ(s.FontCharset(), 238);
    EXPECT_EQ(s.EObwodka(), 3);
    EXPECT_TRUE(s.FontAutoHeight());
    EXPECT_EQ(s.FontVol(), 8);
    EXPECT_EQ(s.DisplayTimeMs(), 4000);
    EXPECT_EQ(s.NapisBottom(), 1.0);
    EXPECT_EQ(s.FWidth(), 95);
    EXPECT_EQ(s.FontType(), ftTransparent);
    EXPECT_TRUE(s.IQNapisow());
    EXPECT_EQ(s.IQTime(), 4000);
    EXPECT_TRUE(s.IQDziel());
    EXPECT_TRUE(s.IQZmniejsz());

    // The setters clamp their input: font size 150 becomes 99, outline 0 becomes 1, volume 31
    // becomes 30, a negative bottom margin becomes 0 and width 10 becomes 50. NapisyCzas is in
    // seconds, so 2.5 gives 2500 ms. IQTime 4300 becomes 4500, and 9000 is capped at 5500.
    s.SetEFontSize(150);
    s.SetEObwodka(0);
    s.SetFontVol(31);
    s.SetNapisyCzas(2.5);
    s.SetNapisBottom(-1);
    s.SetFWidth(10);
    s.SetIQTime(4300);
    EXPECT_EQ(s.EFontSize(), 99);
    EXPECT_EQ(s.EObwodka(), 1);
    EXPECT_EQ(s.FontVol(), 30);
    EXPECT_EQ(s.DisplayTimeMs(), 2500);
    EXPECT_EQ(s.NapisBottom(), 0);
    EXPECT_EQ(s.FWidth(), 50);
    EXPECT_EQ(s.IQTime(), 4500);
    s.SetIQTime(9000);
    EXPECT_EQ(s.IQTime(), 5500);

    s.SetFontColorRef(0x0000FF);  // red in the stored blue-green-red order
    EXPECT_EQ(s.FontColor(), QColor(255, 0, 0));
    EXPECT_EQ(s.FontColorRef(), 0x0000FFu);
}

TEST(SubtitleSettings, TranslucentXpBecomesOpaque)
{
    TSubtitleSettings s;
    // The XP translucent type is stored as opaque. The out-of-range value 7 changes nothing, so
    // the type stays ftTranslucent.
    s.SetFontType(ftTranslucentXP);
    EXPECT_EQ(s.FontType(), ftOpaque);
    s.SetFontType(ftTranslucent);
    EXPECT_EQ(s.FontType(), ftTranslucent);
    s.SetFontType(7);
    EXPECT_EQ(s.FontType(), ftTranslucent);
}

// ---- scheduling ----

struct ScheduleCase {
    const char* label;
    QString text;
    int32_t nexttxt;
    int64_t expected;
};

TEST(SubtitleSchedule, IntelligentReadingTime)
{
    const QString forty(40, u'a');
    const QString hundredWithAddress = QStringLiteral("see www.example.org ") + QString(80, u'b');
    // The cases fit 60 ms per character at the default IQTime: 40 characters give 2400, and 3
    // characters give 180, raised to the 800 floor. The time doubles when the gap to the next cue
    // allows it, is held below the gap, and is capped at 8000 when doubled or 5500 when not. A
    // text with a web address gets a quarter: 100 characters give 6000 / 4 = 1500.
    const ScheduleCase cases[] = {
        {"40 chars, next cue far: doubled", forty, 10000, 4800},
        {"40 chars, next cue near: kept", forty, 2000, 2400},
        {"doubling bounded by the gap", forty, 5000, 4600},
        {"doubling bounded by 8000", QString(80, u'a'), 20000, 8000},
        {"3 chars: 800 then doubled", "abc", 10000, 1600},
        {"3 chars, no room: 800", "abc", 0, 800},
        {"long text capped at 5500", QString(100, u'a'), 0, 5500},
        {"web address: a quarter", hundredWithAddress, 0, 1500},
    };
    for (const ScheduleCase& c : cases) {
        TSubtitleRenderer r;
        // With the clock fixed at 7000, EndTime shows that the end is measured from the current
        // clock.
        r.Clock = 7000;
        r.PiszTXT(c.text, false, c.nexttxt, false);
        EXPECT_EQ(r.DisplayLength, c.expected) << c.label;
        EXPECT_EQ(r.EndTime, 7000 + c.expected) << c.label;
        EXPECT_TRUE(r.Showing) << c.label;
        EXPECT_EQ(r.CurrentText, c.text) << c.label;
    }
}

TEST(SubtitleSchedule, FixedTimeWhenIntelligentSubtitlesAreOff)
{
    TSubtitleRenderer r;
    r.Settings.SetIQNapisow(false);
    r.Clock = 1000;
    // With intelligent timing off, the length is the fixed 4000 ms whatever the text or the gap,
    // and a new cue replaces the current one instead of queueing.
    r.PiszTXT("first", false, 500, false);
    EXPECT_EQ(r.DisplayLength, 4000);
    r.Clock = 1500;
    r.PiszTXT("second", false, 500, false);  // replaces the first at once
    EXPECT_EQ(r.CurrentText, "second");
    // 1500 + 4000: the end is measured from the replacing cue's clock.
    EXPECT_EQ(r.EndTime, 5500);
    EXPECT_TRUE(r.Queue.isEmpty());

    r.Settings.SetNapisyCzas(7);
    // NapisyCzasChange recomputes DisplayLength from the changed setting: 7 s gives 7000.
    r.NapisyCzasChange();
    EXPECT_EQ(r.DisplayLength, 7000);
}

// The per-frame step: schedule cues as they start, draw while showing, take the queue after the end.
TEST(SubtitleSchedule, CueArrivingWhileAnotherShowsWaitsInTheQueue)
{
    TSubtitleRenderer r;
    r.ResetRunning();
    const QString first(40, u'a');  // 2400 ms, doubled to 4800 with a 10 s gap
    r.Clock = 0;
    // The next cue is only 1000 ms away, so there is no doubling and the cue ends at 0 + 2400.
    r.PiszTXT(first, false, 1000, false);
    EXPECT_EQ(r.DisplayLength, 2400);
    EXPECT_EQ(r.EndTime, 2400);

    r.Clock = 1000;
    // This cue arrives at 1000, while the first one shows until 2400. It is queued, and its gap is
    // kept in NextGap, while the current text and its end stay the same.
    r.PiszTXT("second cue", false, 9000, false);
    EXPECT_EQ(r.CurrentText, first);
    EXPECT_EQ(r.EndTime, 2400);
    EXPECT_EQ(r.Queue, QStringList{"second cue"});
    EXPECT_EQ(r.NextGap, 9000);

    QStringList shown;
    // A one-second frame step. Showing is recorded before the end check, so at 3000 the first text
    // is still recorded, and then the queued cue is scheduled from clock 3000. It is recorded at
    // 4000 and 5000, and at 5000 it is stopped because 5000 > 4600.
    for (int64_t t = 1000; t <= 6000; t += 1000) {
        r.Clock = t;
        if (r.Showing)
            shown << QString::number(t) + ":" + r.CurrentText.left(6);
        if (t > r.EndTime) {
            r.Showing = false;
            if (!r.Queue.isEmpty()) {
                // A gap of 0 is passed here, yet the expectation below doubles with the NextGap of
                // 9000 that was stored when the cue was queued.
                r.PiszTXT(r.Queue.front(), true, 0, false);
                r.Queue.removeFirst();
            }
        }
    }
    // "second cue": 4000 * 15 / 100 = 600 -> 800; one queued text and 800 < 9000 - 500: doubled to 1600.
    EXPECT_EQ(shown, (QStringList{"1000:aaaaaa", "2000:aaaaaa", "3000:aaaaaa", "4000:second", "5000:second"}));
    EXPECT_EQ(r.DisplayLength, 1600);
    EXPECT_EQ(r.EndTime, 3000 + 1600);
}

TEST(SubtitleSchedule, LongQueueShortensAndDoesNotDouble)
{
    TSubtitleRenderer r;
    r.PiszTXT("showing now", false, 100, false);
    r.PiszTXT(QString(40, u'q'), false, 20000, false);
    r.PiszTXT("third", false, 20000, false);
    ASSERT_EQ(r.Queue.size(), 2);
    // Showing is cleared by hand, standing in for the end check of the frame step, so the next
    // call shows the queue front.
    r.Showing = false;
    r.PiszTXT(r.Queue.front(), true, 0, false);
    EXPECT_EQ(r.DisplayLength, 1800);  // 2400 * 0.75, not doubled with two texts waiting
}

// ---- line tags and line breaks ----

struct TagCase {
    const char* line;
    int which;
    const char* text;
    QColor color;
    const char* fontName;
    uint8_t style;
};

TEST(SubtitleLineTags, ReadsAndRemovesTags)
{
    const QColor white(255, 255, 255), red(255, 0, 0);
    // {C:$...} gives the colour in blue-green-red order, while an HTML colour is red-green-blue.
    // Lower-case style letters work, and a slash is removed once and sets italic. A colour tag
    // that comes after text stays as text, and so does text after </font>. Malformed tags, such as
    // bad digits, a missing close or a short HTML colour, stay in the text and change nothing.
    const TagCase cases[] = {
        {"{C:$0000FF}Red", 1, "Red", red, "Arial", 0},
        {"<font color=\"#FF0000\">Red</font> dropped", 1, "Red", red, "Arial", 0},
        {"{C:$00FF00}a {c:$123456}", 1, "a {c:$123456}", QColor(0, 255, 0), "Arial", 0},
        {"{F:DejaVu Sans}Name", 1, "Name", white, "DejaVu Sans", 0},
        {"<i>Italic</i> words", 1, "Italic words", white, "Arial", fsItalic},
        {"{Y:B}Bold", 1, "Bold", white, "Arial", fsBold},
        {"{y:u}Under", 1, "Under", white, "Arial", fsUnderline},
        {"a/b and c/d", 1, "ab and c/d", white, "Arial", fsItalic},
        {"{C:$00ZZFF}Bad digits", 1, "{C:$00ZZFF}Bad digits", white, "Arial", 0},
        {"{C:$0000FF Unclosed", 1, "{C:$0000FF Unclosed", white, "Arial", 0},
        {"{F:NoClose text", 1, "{F:NoClose text", white, "Arial", 0},
        {"<FONT COLOR=\"#FF00\">x", 1, "<FONT COLOR=\"#FF00\">x", white, "Arial", 0},
    };
    for (const TagCase& c : cases) {
        // Each case starts from a fresh unstyled white Arial style, so no case sees the style left
        // by another.
        TSubtitleLineStyle style{"Arial", white, 0};
        EXPECT_EQ(ParseLineTags(c.line, c.which, style, "Arial", 0), c.text) << c.line;
        EXPECT_EQ(style.Color, c.color) << c.line;
        EXPECT_EQ(style.FontName, c.fontName) << c.line;
        EXPECT_EQ(style.Style, c.style) << c.line;
    }
}

TEST(SubtitleLineTags, StyleCarriesOverToLaterLinesOnly)
{
    TSubtitleLineStyle style{"Arial", Qt::white, 0};
    // {C:$FF0000} is blue because of the blue-green-red order.
    ParseLineTags("{F:Serif}{C:$FF0000}<i>one", 1, style, "Arial", fsStrikeOut);
    EXPECT_EQ(ParseLineTags("two", 2, style, "Arial", fsStrikeOut), "two");
    EXPECT_EQ(style.FontName, "Serif");
    EXPECT_EQ(style.Color, QColor(0, 0, 255));
    EXPECT_EQ(style.Style, fsItalic);
    // Line number 1 starts a new cue: the font goes back to the passed name and the style to the
    // passed default fsStrikeOut.
    ParseLineTags("three", 1, style, "Arial", fsStrikeOut);
    EXPECT_EQ(style.FontName, "Arial");
    EXPECT_EQ(style.Style, fsStrikeOut);
    EXPECT_EQ(style.Color, QColor(0, 0, 255));  // colour is not reset by an untagged first line
}

TEST(SubtitleLineBreak, SplitsAtEllipsisCommaFullStopOrSpace)
{
    const struct {
        const char* line;
        const char* head;  // the part that stays; empty for no split
    } cases[] = {
        {"Well I said... and then, we left the place", "Well I said..."},
        {"Hello there, my friend, how are you", "Hello there,"},
        {"This is one sentence. And this is another", "This is one sentence."},
        {"no punctuation in this quite long line here", "no punctuation "},
        {"no punctuation in this line {Y:B} with tags", ""},
        {"Ellipsis.. starts the middle part", "Ellipsis.."},
        {"Wait... I think it is time to go home now", "Wait... I think "},
        {"<font color=\"#FF0000\">Red</font>", ""},  // the space inside the tag is no place to break
        {"<i>Hello there, my friend</i> how are you", "<i>Hello there,"},
    };
    for (const auto& c : cases) {
        const QString line = c.line;
        // p - 1 characters stay, and p < 1 means no break. For example, "Hello there," is 12
        // characters, so p is 13.
        const int p = FindLineBreak(line);
        EXPECT_EQ(p < 1 ? QString() : line.left(p - 1), c.head) << c.line;
    }
    EXPECT_EQ(FindLineBreak("short"), 1);  // from a third on: no space, so the third itself
}

// ---- layout and drawing ----

TEST(SubtitleLayout, AutomaticFontSizeFollowsThePictureHeight)
{
    TSubtitleRenderer r;
    // A 576-line picture with automatic height gives a bold 46-pixel font and a block 15 pixels
    // taller. The block is centred on x = 360, and its outline is the default of 3.
    TSubtitleLayout l = r.Layout("Hello", 720, 576);
    EXPECT_EQ(l.FontHeight, 46);
    EXPECT_EQ(l.Font.pixelSize(), 46);
    EXPECT_TRUE(l.Font.bold());
    EXPECT_EQ(l.BlockHeight, 46 + 15);
    EXPECT_EQ(l.Top, 510);  // (576 - 61) - 515 * 1% = 509.85
    EXPECT_EQ(l.Left, 360 - l.BlockWidth / 2);
    EXPECT_EQ(l.Outline, 3);

    // Half the font size setting is the lower bound, taken in pixels.
    r.Settings.SetEFontSize(99);
    // 99 / 2 = 49 pixels in integer division, which is larger than the size the 100-line picture
    // would give.
    EXPECT_EQ(r.Layout("Hello", 320, 100).FontHeight, 49);

    r.Settings.SetFontAutoHeight(false);
    r.Settings.SetEFontSize(30);  // 30 points at 96 pixels per inch
    // 30 * 96 / 72 = 40 pixels.
    EXPECT_EQ(r.Layout("Hello", 720, 576).FontHeight, 40);
}

TEST(SubtitleLayout, SplitsIntoAtMostThreeLines)
{
    TSubtitleRenderer r;
    // The first two separators split the text, and the rest stays in the third line. With "\N"
    // present, "|" stays inside a line, as in the second case.
    EXPECT_EQ(r.Layout("Line one|Line two|Line three|four", 720, 576).Lines,
              (QStringList{"Line one", "Line two", "Line three|four"}));
    EXPECT_EQ(r.Layout("A\\NB|x\\NC\\ND", 720, 576).Lines, (QStringList{"A", "B|x", "C\\ND"}));
    const TSubtitleLayout one = r.Layout("Single", 720, 576);
    EXPECT_EQ(one.Lines, QStringList{"Single"});

    // Too wide for a 320-pixel picture: split after the comma, then the wider half again.
    const QString wide = "We should have stayed at home, because the storm is coming from the sea tonight";
    // With shrinking off, the wide text is split instead. Joining the lines gives back the
    // original text, so no characters are added or dropped at a break.
    r.Settings.SetIQZmniejsz(false);
    const TSubtitleLayout split = r.Layout(wide, 320, 240);
    ASSERT_EQ(split.Lines.size(), 3);
    EXPECT_EQ(split.Lines.join(QString()), wide);
    EXPECT_EQ(split.Lines[0], "We should have stayed at home,");
    EXPECT_EQ(split.BlockHeight, 3 * split.FontHeight + 15);
}

TEST(SubtitleLayout, ShrinksToFitAndStopsAtOnePoint)
{
    TSubtitleRenderer r;
    // With splitting off, the font shrinks until the text is at most 96% of the picture width, 307
    // pixels here. The block is 25 pixels wider than the text.
    r.Settings.SetIQDziel(false);
    const QString text = "A rather long subtitle line that cannot fit";
    const TSubtitleLayout fitted = r.Layout(text, 320, 240);
    EXPECT_LT(fitted.FontHeight, 19);
    EXPECT_LE(QFontMetrics(fitted.Font).horizontalAdvance(text), 320 * 96 / 100);
    EXPECT_EQ(fitted.BlockWidth, QFontMetrics(fitted.Font).horizontalAdvance(text) + 25);

    // A text that can never fit stops at 1 pixel instead of reaching 0.
    const TSubtitleLayout hopeless = r.Layout(QString(5000, u'W'), 60, 240);
    EXPECT_EQ(hopeless.FontHeight, 1);
}

TEST(SubtitleLayout, OutlineOnlyForTransparentText)
{
    TSubtitleRenderer r;
    r.Settings.SetEObwodka(5);
    // The outline size is used as set only for transparent text; translucent and opaque text get
    // 0.
    EXPECT_EQ(r.Layout("x", 320, 240).Outline, 5);
    r.Settings.SetFontType(ftTranslucent);
    EXPECT_EQ(r.Layout("x", 320, 240).Outline, 0);
    r.Settings.SetFontType(ftOpaque);
    EXPECT_EQ(r.Layout("x", 320, 240).Outline, 0);
}

QImage GrayFrame(int width, int height)
{
    QImage frame(width, height, QImage::Format_RGB32);
    // Mid-gray is far from red, white and black, so every drawn pixel can be told apart from the
    // background.
    frame.fill(QColor(128, 128, 128));
    return frame;
}

bool IsRed(QRgb p)
{
    // The margins allow for antialiased edges.
    return qRed(p) > 220 && qGreen(p) < 35 && qBlue(p) < 35;
}
bool IsGray(QRgb p)
{
    return qAbs(qRed(p) - 128) < 8 && qAbs(qGreen(p) - 128) < 8 && qAbs(qBlue(p) - 128) < 8;
}

struct RedPixels {
    int count = 0;
    int white = 0;         // pixels in the default colour
    int outlineBlack = 0;  // neighbours of red pixels that show black (or black blended with red)
    int outlineGray = 0;   // neighbours of red pixels that show the background
};

// Looks at every fully red pixel and its neighbours 1 to the left and above, 2 to the right and below:
// with a 3-pixel outline those are black or black blended with red, never the background.
RedPixels Inspect(const QImage& frame)
{
    RedPixels r;
    // The 2-pixel margin keeps the neighbours at -1 and +2 inside the picture.
    for (int y = 2; y < frame.height() - 2; ++y) {
        for (int x = 2; x < frame.width() - 2; ++x) {
            const QRgb p = frame.pixel(x, y);
            if (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240)
                ++r.white;
            if (!IsRed(p))
                continue;
            ++r.count;
            for (QPoint d : {QPoint(-1, 0), QPoint(0, -1), QPoint(2, 0), QPoint(0, 2)}) {
                const QRgb n = frame.pixel(x + d.x(), y + d.y());
                if (IsRed(n))
                    continue;
                // Only green and blue are tested, so black blended with red also counts as
                // outline.
                if (qGreen(n) < 20 && qBlue(n) < 20)
                    ++r.outlineBlack;
                if (IsGray(n))
                    ++r.outlineGray;
            }
        }
    }
    return r;
}

TEST(SubtitleDrawing, ColourTagsDrawRedTextWithBlackOutline)
{
    // Lines are measured with their tags, so the picture is wide enough for the HTML tag to fit.
    for (const char* text : {"{C:$0000FF}Red", "<font color=\"#FF0000\">Red</font>"}) {
        TSubtitleRenderer r;
        QImage frame = GrayFrame(1280, 576);
        // Draws straight into the frame, the way a cue taken from the queue is drawn.
        r.PiszTXT(text, true, 0, true, &frame);
        const RedPixels px = Inspect(frame);
        EXPECT_GT(px.count, 30) << text;
        // No white pixels: the tag colour replaces the default white everywhere.
        EXPECT_EQ(px.white, 0) << text;
        EXPECT_GT(px.outlineBlack, 10) << text;
        // No red pixel touches the background, so the outline surrounds the text on all four
        // tested sides.
        EXPECT_EQ(px.outlineGray, 0) << text;
        // Near the bottom, centred.
        int top = frame.height(), left = frame.width(), right = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (!IsGray(frame.pixel(x, y))) {
                    top = std::min(top, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // The text starts below three quarters of the height, 432 pixels, and its centre lies
        // within 6 pixels of 640.
        EXPECT_GT(top, 576 * 3 / 4) << text;
        EXPECT_LT(std::abs((left + right) / 2 - 640), 6) << text;
    }
}

TEST(SubtitleDrawing, OpaqueTypeDrawsNoOutline)
{
    TSubtitleRenderer r;
    r.Settings.SetFontType(ftOpaque);
    QImage frame = GrayFrame(320, 240);
    r.PiszTXT("{C:$0000FF}Red", true, 0, true, &frame);
    const RedPixels px = Inspect(frame);
    EXPECT_GT(px.count, 30);
    // Without an outline, red pixels border the gray background directly.
    EXPECT_GT(px.outlineGray, 10);
}

TEST(SubtitleDrawing, OutlineIsStampedAroundTheText)
{
    // One black square stamped (3 + 1)^2 times: offsets 0..3; the coloured copy sits at +1.
    QImage frame = GrayFrame(60, 60);
    QPainter painter(&frame);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoAntialias);  // crisp edges to count pixels
    painter.setFont(font);
    // The text is drawn at (10, 10) with an outline of 3, black around green, using a full block
    // character.
    TSubtitleRenderer::DrawAATextDIVX(painter, 10, 10, 3, Qt::black, QColor(0, 255, 0), "DejaVu Sans", "\u2588");
    painter.end();
    int greenLeft = 60, greenRight = 0, blackLeft = 60, blackRight = 0;
    for (int x = 0; x < 60; ++x) {
        const QRgb p = frame.pixel(x, 25);
        if (qGreen(p) > 240 && qRed(p) < 15) {
            greenLeft = std::min(greenLeft, x);
            greenRight = std::max(greenRight, x);
        }
        if (qRed(p) < 15 && qGreen(p) < 15 && qBlue(p) < 15) {
            blackLeft = std::min(blackLeft, x);
            blackRight = std::max(blackRight, x);
        }
    }
    ASSERT_LT(greenLeft, greenRight);
    // The green copy sits at +1, and the black stamps reach +3, so the black extends 1 pixel left
    // of the green and 3 - 1 = 2 pixels right of it.
    EXPECT_EQ(greenLeft - blackLeft, 1);
    EXPECT_EQ(blackRight - greenRight, 2);
}

TEST(SubtitleDrawing, NothingDrawnWithoutAPictureOrWhenScheduling)
{
    TSubtitleRenderer r;
    QImage frame = GrayFrame(64, 48);
    const QImage before = frame;
    // A call with these flags only schedules the cue and leaves the frame untouched.
    r.PiszTXT("Text", false, 0, false, &frame);
    EXPECT_EQ(frame, before);
    // A null pointer and a null image are both accepted without drawing, and the null image stays
    // null.
    r.PiszTXT("Text", true, 0, true, nullptr);
    QImage empty;
    r.PiszTXT("Text", true, 0, true, &empty);
    EXPECT_TRUE(empty.isNull());
}

}  // namespace
