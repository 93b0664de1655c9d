// SPDX-License-Identifier: GPL-3.0-or-later
// Draws arbitrary cue texts (as the reader delivers them: at most 255 characters) into small frames
// with settings taken from the input: line splitting, shrinking, tags and outline stamping.
#include "subtitles/SubtitleRenderer.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    TSubtitleRenderer renderer;
    TSubtitleSettings& s = renderer.Settings;
    s.SetIQDziel(data[0] & 1);
    s.SetIQZmniejsz(data[0] & 2);
    s.SetFontAutoHeight(data[0] & 4);
    s.SetFontType((data[0] >> 3) & 3);
    s.SetEObwodka(1 + (data[0] >> 5) % 6);
    s.SetEFontSize(data[1]);
    s.SetFontVol(data[1] % 31);
    s.SetFWidth(50 + data[1] % 50);
    s.SetNapisBottom(data[2] % 100);
    const int width = 8 + (data[2] & 0x3F) * 8;
    const int height = 8 + (data[3] & 0x3F) * 6;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4)).left(255);
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    renderer.Clock = 1000;
    renderer.PiszTXT(text, false, int32_t(data[3]) * 100, false);
    renderer.PiszTXT(renderer.CurrentText, true, 0, true, &frame);
    const TSubtitleLayout layout = renderer.Layout(text, width, height);
    if (layout.Lines.isEmpty() || layout.Lines.size() > 3 || layout.FontHeight < 1)
        __builtin_trap();
    return 0;
}
