// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/SubtitleReader.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace {

constexpr qsizetype MaxCueText = 255;
constexpr qsizetype CleanedLines = 5001;  // lines 0..5000 are cleaned of short and SubEdit lines

enum class TFormatMode { fmTMPlayer, fmMPL2, fmMicroDVD, fmMinuteSecond, fmSAMI, fmSubRip };

// A whole 32-bit number: optional leading spaces, an optional sign, then digits and nothing else.
std::optional<int> ParseInt(QStringView s)
{
    // Trailing spaces or any other character fail, as do an empty or sign-only string; " -12"
    // gives -12. The bound check after each digit keeps the 64-bit value small and still lets
    // "-2147483648" through.
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    if (i == s.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return std::nullopt;
        value = value * 10 + (s[i].unicode() - u'0');
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

QString CutText(const QString& text)
{
    return text.left(MaxCueText);
}

// "hh:mm:ss" at the start of line (two digits each), in seconds.
std::optional<int64_t> ReadClockTime(QStringView line)
{
    // Hours may be 00 to 99, minutes and seconds at most 59; "01:02:03" gives 3723. Anything after
    // the eighth character is ignored.
    if (line.size() < 8 || line[2] != u':' || line[5] != u':')
        return std::nullopt;
    int parts[3];
    for (int k = 0; k < 3; ++k) {
        const QChar hi = line[k * 3], lo = line[k * 3 + 1];
        if (!hi.isDigit() || !lo.isDigit() || hi.unicode() > u'9' || lo.unicode() > u'9')
            return std::nullopt;
        parts[k] = (hi.unicode() - u'0') * 10 + (lo.unicode() - u'0');
    }
    if (parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    return int64_t(parts[0]) * 3600 + parts[1] * 60 + parts[2];
}

// SubStation Alpha: drops everything up to the events section and its format line and rewrites
// every event as "h:mm:ss. text" so that it reads as a TMPlayer line.
void ConvertSubStationAlpha(QStringList& lines)
{
    // The first line containing "[Events]" in any case marks the section; it and everything before
    // it are removed.
    qsizetype events = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].toUpper().contains(QLatin1String("[EVENTS]"))) {
            events = i;
            break;
        }
    }
    if (events < 0)
        throw TSubtitleReadError(NoEventsSectionMessage);
    lines.erase(lines.begin(), lines.begin() + events + 1);
    if (lines.isEmpty())
        return;

    // The line right after the section header is taken as the format line, whatever it holds, and
    // is removed.
    const QStringList format = lines.front().toUpper().split(u',');
    lines.removeFirst();
    qsizetype startField = -1, textField = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QString field = format[i].trimmed();
        if (startField < 0 && field == QLatin1String("START"))
            startField = i;
        if (textField < 0 && field == QLatin1String("TEXT"))
            textField = i;
    }
    if (startField < 0 || textField < 0)
        startField = textField = 0;

    for (QString& line : lines) {
        const QStringList fields = line.split(u',');
        // Lines too short for the fields stay unchanged and are later read, or skipped, as they
        // are.
        if (startField >= fields.size() || textField >= fields.size())
            continue;
        // Eight characters of the start time: "0:01:02.50" gives "0:01:02.", which the TMPlayer
        // reader pads to "00:01:02.".
        const QString start = fields[startField].trimmed().left(8);
        // The text field is found in the whole line, so the text keeps any commas that follow it,
        // up to MaxCueText characters.
        const qsizetype textAt = line.indexOf(fields[textField].trimmed());
        if (textAt < 0)
            continue;
        QString converted = start + u' ' + line.mid(textAt, MaxCueText);
        const qsizetype open = converted.indexOf(u'{');
        const qsizetype close = converted.indexOf(u'}');
        // Only the first brace block is removed; later ones stay in the text.
        if (open >= 0 && close > open)
            converted.remove(open, close - open + 1);
        line = converted;
    }
}

void CleanLines(QStringList& lines, const QString& extension)
{
    QStringList kept;
    kept.reserve(lines.size());
    // SubRip files lose only their empty lines, from anywhere in the file.
    const bool subRip = extension == QLatin1String("SRT");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (subRip) {
            if (line.isEmpty())
                continue;
        } else if (i < CleanedLines) {
            if (line.size() < 3 || line.contains(QLatin1String("SUBEDIT"), Qt::CaseInsensitive))
                continue;
        }
        kept.append(line);
    }
    lines = std::move(kept);
}

TFormatMode ChooseMode(const QString& firstLine, const QString& extension)
{
    // SAMI is chosen by extension alone; otherwise the first character decides, and SubRip is
    // chosen only when that character is neither "{" nor "[".
    if (extension == QLatin1String("SMI"))
        return TFormatMode::fmSAMI;
    const auto at = [&](qsizetype position) {  // 1-based character, or 0 past the end
        return position <= firstLine.size() ? firstLine[position - 1] : QChar();
    };
    if (at(1) == u'{')
        return TFormatMode::fmMicroDVD;
    if (at(1) == u'[') {
        // "[01:23]Hi" has "]" at character 7 and "2" at 4, so it is minute-second; "[123][150]Hi"
        // and "[12][34]Hi" are MPL2.
        if (at(7) != u']' || at(4) == u'[')
            return TFormatMode::fmMPL2;
        return TFormatMode::fmMinuteSecond;
    }
    if (extension == QLatin1String("SRT"))
        return TFormatMode::fmSubRip;
    return TFormatMode::fmTMPlayer;
}

void ReadTMPlayer(QStringList& lines, TSubtitleCueList& cues)
{
    if (!lines.isEmpty() && lines.back().startsWith(QLatin1String("00:00")))
        lines.removeLast();
    // Every line is read: a film's worth of cues can run to thousands of lines.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // A one-digit hour, as in "1:02:03:Hi", is padded to "01:02:03:Hi" so the text still
        // begins at index 9, after the time and one separator.
        if (line.size() >= 2 && line[1] == u':')
            line.prepend(u'0');
        if (auto seconds = ReadClockTime(line))
            cues.push_back({*seconds * 1000, CutText(line.mid(9))});
    }
}

// After the first closing bracket of r, then after the next one when there is one (MPL2 and
// minute-second lines); nullopt without a first closing bracket.
std::optional<QString> TextAfterBrackets(const QString& r, QChar close, bool secondRequired)
{
    // With "}" this turns "100}{150}Hi" into "Hi"; without a second bracket the rest after the
    // first is returned unless secondRequired.
    const qsizetype first = r.indexOf(close);
    if (first < 0)
        return std::nullopt;
    QString rest = r.mid(first + 1);
    const qsizetype second = rest.indexOf(close);
    if (second >= 0)
        rest = rest.mid(second + 1);
    else if (secondRequired)
        return std::nullopt;
    return rest;
}

std::optional<TSubtitleCue> ReadMicroDVD(const QString& r, double frameRate)
{
    if (!(frameRate > 0))
        return std::nullopt;
    const qsizetype close = r.indexOf(u'}');
    if (close < 0)
        return std::nullopt;
    const auto frame = ParseInt(QStringView(r).left(close));
    if (!frame)
        return std::nullopt;
    // Frame 1012 at 25 frames per second is 40.48 s, truncated to 40 and key 40000; the bound
    // keeps the conversion and the multiplication by 1000 in 64-bit range.
    const double seconds = std::trunc(*frame / frameRate);
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return std::nullopt;
    auto text = TextAfterBrackets(r, u'}', true);
    if (!text)
        return std::nullopt;
    return TSubtitleCue{static_cast<int64_t>(seconds) * 1000, *text};
}

std::optional<TSubtitleCue> ReadMPL2(const QString& r)
{
    const qsizetype close = r.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    const auto tenths = ParseInt(QStringView(r).left(close));
    if (!tenths)
        return std::nullopt;
    // The text lookup cannot fail here because close shows that r has a "]". Tenths 125 give 12 s
    // and key 12000.
    return TSubtitleCue{int64_t(*tenths / 10) * 1000, *TextAfterBrackets(r, u']', false)};
}

std::optional<TSubtitleCue> ReadMinuteSecond(const QString& r)
{
    // For "[01:23]Hi", r is "01:23]Hi": minutes 01 and seconds 23 give 83000.
    const auto minutes = ParseInt(QStringView(r).mid(0, 2));
    const auto seconds = ParseInt(QStringView(r).mid(3, 2));
    auto text = TextAfterBrackets(r, u']', false);
    if (!minutes || !seconds || !text)
        return std::nullopt;
    return TSubtitleCue{(int64_t(*minutes) * 60 + *seconds) * 1000, *text};
}

std::optional<TSubtitleCue> ReadSAMI(const QString& r)
{
    // r lacks the leading "<". Lines with "CLASS" anywhere, or ending in ";", give no cue.
    if (!r.startsWith(QLatin1String("SYNC "), Qt::CaseInsensitive) ||
        r.contains(QLatin1String("CLASS"), Qt::CaseInsensitive) || r.endsWith(u';'))
        return std::nullopt;
    const qsizetype equals = r.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    const qsizetype tagEnd = r.indexOf(u'>', equals + 1);
    if (tagEnd < 0)
        return std::nullopt;
    const auto milliseconds = ParseInt(QStringView(r).sliced(equals + 1, tagEnd - equals - 1));
    if (!milliseconds)
        return std::nullopt;
    QString text = r.mid(tagEnd + 1);
    // Only the first "<BR>" becomes "|", and it is replaced before the paragraph search so that
    // its ">" is not taken: "SYNC Start=12345><P>Hello<br>World" gives key 12000 and
    // "Hello|World".
    const qsizetype lineBreak = text.indexOf(QLatin1String("<BR>"), 0, Qt::CaseInsensitive);
    if (lineBreak >= 0)
        text.replace(lineBreak, 4, u'|');
    const qsizetype paragraphEnd = text.indexOf(u'>');
    if (paragraphEnd < 0)
        return std::nullopt;
    return TSubtitleCue{int64_t(*milliseconds / 1000) * 1000, text.mid(paragraphEnd + 1)};
}

void ReadSubRip(const QStringList& lines, TSubtitleCueList& cues)
{
    const qsizetype n = lines.size();
    qsizetype i = 0;
    while (i < n) {
        const QStringView line(lines[i]);
        const auto hours = ParseInt(line.mid(0, 2));
        const auto minutes = ParseInt(line.mid(3, 2));
        const auto seconds = ParseInt(line.mid(6, 2));
        if (!hours || !minutes || !seconds || i + 1 >= n) {
            ++i;  // a cue number, a lost text line, or a time line at the very end
            continue;
        }
        // The line after a time line is always the first text line; later lines join with "|"
        // while they are longer than four characters, so a cue number such as "12" ends the cue.
        QString text = lines[i + 1];
        qsizetype last = i + 1;
        while (last + 1 < n && lines[last + 1].size() > 4) {
            // Lines keep being consumed after the text passes MaxCueText; they are just no longer
            // appended.
            if (text.size() <= MaxCueText)
                text += u'|' + lines[last + 1];
            ++last;
        }
        // "00:01:02,500 --> ..." gives 62 s and key 62000.
        const int64_t start = int64_t(*hours) * 3600 + int64_t(*minutes) * 60 + *seconds;
        cues.push_back({start * 1000, CutText(text)});
        i = last + 1;
    }
}

void SeparateEqualStarts(TSubtitleCueList& cues)
{
    // Only neighbours are compared, after any shift: 5000, 5000, 5000 becomes 5000, 6000, 5000.
    for (size_t i = 1; i < cues.size(); ++i)
        if (cues[i].Key == cues[i - 1].Key)
            cues[i].Key += 1000;
}

}  // namespace

TSubtitleCueList TSubtitleReader::ReadLines(QStringList lines, const QString& extension) const
{
    // The conversion runs before cleaning, so a missing events section throws before anything is
    // read; the rewritten lines then read in TMPlayer mode unless they begin with "{" or "[".
    if (extension == QLatin1String("SSA") || extension == QLatin1String("ASS"))
        ConvertSubStationAlpha(lines);
    CleanLines(lines, extension);

    TSubtitleCueList cues;
    if (lines.isEmpty())
        return cues;

    const TFormatMode mode = ChooseMode(lines.front(), extension);
    if (mode == TFormatMode::fmTMPlayer) {
        ReadTMPlayer(lines, cues);
    } else if (mode == TFormatMode::fmSubRip) {
        ReadSubRip(lines, cues);
    } else {
        for (const QString& line : lines) {
            // r drops the opening bracket, or the "<" of a SAMI line.
            const QString r = line.mid(1);
            std::optional<TSubtitleCue> cue;
            switch (mode) {
            case TFormatMode::fmMicroDVD:
                cue = ReadMicroDVD(r, MicroDvdFrameRate);
                break;
            case TFormatMode::fmMPL2:
                cue = ReadMPL2(r);
                break;
            case TFormatMode::fmMinuteSecond:
                cue = ReadMinuteSecond(r);
                break;
            case TFormatMode::fmSAMI:
                cue = ReadSAMI(r);
                break;
            default:
                break;
            }
            if (cue) {
                cue->Text = CutText(cue->Text);
                cues.push_back(std::move(*cue));
            }
        }
    }
    SeparateEqualStarts(cues);
    return cues;
}

TSubtitleCueList TSubtitleReader::ReadData(const QByteArray& data, const QString& fileName) const
{
    // suffix is the part after the last point, so "film.Srt" gives "SRT".
    const QString extension = QFileInfo(fileName).suffix().toUpper();
    return ReadLines(SplitSubtitleLines(DecodeSubtitleText(data, LegacyCodePage)), extension);
}

bool TSubtitleReader::LoadTXT(const QString& fileName, TSubtitleCueList& cues) const
{
    const QFileInfo info(fileName);
    // A missing file or a directory returns false before cues is touched.
    if (!info.exists() || info.isDir())
        return false;
    QFile file(fileName);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();  // a read error reads as an empty file
    // cues is assigned only after ReadData returns, so a thrown TSubtitleReadError leaves it as it
    // was.
    cues = ReadData(data, fileName);
    return true;
}
