// SPDX-License-Identifier: GPL-3.0-or-later
// The subtitle style settings: font, outline, automatic size, display time, position, width, type and
// the intelligent-subtitles options. The settings window and the settings store bind to this model;
// every setter keeps its value inside the range of its control.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

// Subtitle type (the " Subtitles type " choice).
enum TSubFontType : int { ftTransparent = 0, ftTranslucent = 1, ftOpaque = 2, ftTranslucentXP = 3 };

// Font style set as stored: bit 0 bold, bit 1 italic, bit 2 underline, bit 3 strike-out.
enum TSubFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TSubtitleRange {
    double Min;
    double Max;
    double Step;
};

class TSubtitleSettings {
public:
    static constexpr TSubtitleRange FontSizeRange{6, 99, 1};       // "EFontSize"
    static constexpr TSubtitleRange ObwodkaRange{1, 6, 1};         // "EObwodka"
    static constexpr TSubtitleRange FontVolRange{3, 30, 1};        // "FontVol"
    static constexpr TSubtitleRange NapisyCzasRange{1, 10, 1};     // "NapisyCzas"
    static constexpr TSubtitleRange NapisBottomRange{0, 99, 0.1};  // "NapisBottom", fractional
    static constexpr TSubtitleRange FWidthRange{50, 99, 1};        // "FWidth"
    static constexpr TSubtitleRange IQTimeRange{2500, 5500, 500};  // "IQTime"
    static constexpr int DefaultFontCharset = 238;                 // Eastern European

    // Subtitle font.
    const QString& FontName() const { return FFontName; }
    void SetFontName(const QString& name) { FFontName = name; }
    double EFontSize() const { return FEFontSize; }
    void SetEFontSize(double size);
    // The subtitle font's size in points: the size setting truncated.
    int FontSize() const { return static_cast<int>(FEFontSize); }
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color) { FFontColor = color.toRgb(); }
    // The colour as a Windows-style colour value (0x00BBGGRR), the form the settings store keeps.
    uint32_t FontColorRef() const;
    void SetFontColorRef(uint32_t colorRef);
    uint8_t FontStyle() const { return FFontStyle; }
    void SetFontStyle(uint8_t style) { FFontStyle = style & 0x0F; }
    int FontCharset() const { return FFontCharset; }
    void SetFontCharset(int charset) { FFontCharset = charset; }

    // Outline width in pixels.
    double EObwodka() const { return FEObwodka; }
    void SetEObwodka(double width);

    bool FontAutoHeight() const { return FFontAutoHeight; }
    void SetFontAutoHeight(bool on) { FFontAutoHeight = on; }
    // Font height when automatic, in % of the picture height.
    double FontVol() const { return FFontVol; }
    void SetFontVol(double percent);

    // Fixed display time in seconds, and the same in milliseconds (truncated).
    double NapisyCzas() const { return FNapisyCzas; }
    void SetNapisyCzas(double seconds);
    int64_t DisplayTimeMs() const { return static_cast<int64_t>(FNapisyCzas * 1000); }

    // Distance from the bottom edge in %.
    double NapisBottom() const { return FNapisBottom; }
    void SetNapisBottom(double percent);
    // Maximum line width in % of the picture width.
    double FWidth() const { return FFWidth; }
    void SetFWidth(double percent);

    TSubFontType FontType() const { return FFontType; }
    // Choosing "translucent XP" selects "Opaque" instead; values outside the choice are ignored.
    void SetFontType(int type);

    bool IQNapisow() const { return FIQNapisow; }  // intelligent subtitles
    void SetIQNapisow(bool on) { FIQNapisow = on; }
    // Reading speed (milliseconds per 100 weighted characters), in steps of 500.
    int IQTime() const { return FIQTime; }
    void SetIQTime(int speed);
    bool IQDziel() const { return FIQDziel; }  // split long lines
    void SetIQDziel(bool on) { FIQDziel = on; }
    bool IQZmniejsz() const { return FIQZmniejsz; }  // shrink the font to fit
    void SetIQZmniejsz(bool on) { FIQZmniejsz = on; }

private:
    QString FFontName = QStringLiteral("Arial");
    double FEFontSize = 20;
    QColor FFontColor = QColor(255, 255, 255);
    uint8_t FFontStyle = 0;
    int FFontCharset = DefaultFontCharset;
    double FEObwodka = 3;
    bool FFontAutoHeight = true;
    double FFontVol = 8;
    double FNapisyCzas = 4;
    double FNapisBottom = 1.0;
    double FFWidth = 95;
    TSubFontType FFontType = ftTransparent;
    bool FIQNapisow = true;
    int FIQTime = 4000;
    bool FIQDziel = true;
    bool FIQZmniejsz = true;
};
