// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the subtitle reader under every file extension it treats differently,
// then reads the style tags and line breaks of every cue text as the renderer would.
// The first byte picks the extension and the code page; the rest is the file content.
#include "subtitles/SubtitleLineTags.h"
#include "subtitles/SubtitleReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"a.srt", "a.ssa", "a.ass", "a.smi", "a.sub", "a.txt", "a"};
    static const char* const codePages[] = {"windows-1250", "windows-1252", "no-such-page"};
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    TSubtitleReader reader;
    reader.LegacyCodePage = codePages[(selector >> 4) % 3];
    if (selector & 0x80)
        reader.MicroDvdFrameRate = 0.001 * (selector & 0x0F);
    const QByteArray content(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        const TSubtitleCueList cues = reader.ReadData(content, names[(selector & 0x0F) % 7]);
        TSubtitleLineStyle style;
        for (const TSubtitleCue& cue : cues) {
            if (cue.Text.size() > 255 || cue.Key % 1000 != 0)
                __builtin_trap();
            const int p = FindLineBreak(cue.Text);
            if (p < 0 || p > cue.Text.size() + 1)
                __builtin_trap();
            const QString left = ParseLineTags(cue.Text, 1, style, QStringLiteral("Arial"), 0);
            ParseLineTags(cue.Text, 2, style, QStringLiteral("Arial"), 0);
            if (left.size() > cue.Text.size())
                __builtin_trap();
        }
    } catch (const TSubtitleReadError&) {
    }
    return 0;
}
