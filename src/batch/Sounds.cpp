// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Sounds.h"

#include <QtEndian>

#include <cmath>
#include <vector>

namespace {

// Sample rate of every sound; with integer division, a 150 ms tone gets 22050 * 150 / 1000 = 3307
// samples.
constexpr int kRate = 22050;

struct TTone {
    double Hz;
    int Ms;
};

void Put32(QByteArray& b, uint32_t v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

void Put16(QByteArray& b, uint16_t v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

QByteArray Wave(const std::vector<TTone>& tones)
{
    std::vector<int16_t> samples;
    for (const TTone& t : tones) {
        int n = kRate * t.Ms / 1000;
        int fade = kRate / 100;  // 10 ms in and out, no clicks
        for (int i = 0; i < n; ++i) {
            // Linear fade envelope over the first and last 220 samples, capped at 1; a tone
            // shorter than 440 samples never reaches full level.
            double env = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
            // Peak at 0.4 of full scale, so a sample never goes past about 13107.
            double v = t.Hz > 0 ? std::sin(2 * M_PI * t.Hz * i / kRate) * env * 0.4 : 0;
            samples.push_back(static_cast<int16_t>(v * 32767));
        }
    }
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    QByteArray b;
    b.append("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 44-byte header minus 8, plus the
    // data.
    Put32(b, 36 + dataBytes);
    b.append("WAVEfmt ", 8);
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, 1);  // mono
    Put32(b, kRate);
    // Bytes per second and, below, bytes per frame: one 16-bit channel gives 2 bytes each.
    Put32(b, kRate * 2);
    Put16(b, 2);
    Put16(b, 16);
    b.append("data", 4);
    Put32(b, dataBytes);
    for (int16_t s : samples)
        Put16(b, static_cast<uint16_t>(s));
    return b;
}

}  // namespace

QByteArray SoundWave(const std::string& name)
{
    // Upper-cased so "beep", "Beep" and "BEEP" all match.
    QByteArray upper = QByteArray::fromStdString(name).toUpper();
    if (upper == "BEEP")
        return Wave({{880, 150}});
    if (upper == "COMPLETE")
        return Wave({{660, 120}, {0, 30}, {880, 120}, {0, 30}, {1320, 200}});
    if (upper == "ERROR")
        return Wave({{330, 200}, {0, 50}, {220, 350}});
    return {};
}
