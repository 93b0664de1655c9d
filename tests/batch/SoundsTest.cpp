// SPDX-License-Identifier: GPL-3.0-or-later
// The three sounds are short, valid PCM wave files; names are matched without regard to case.
#include "batch/Sounds.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Sounds, ThreeShortWaveFiles)
{
    for (const char* name : {"complete", "BEEP", "Error"}) {
        const QByteArray wave = SoundWave(name);
        ASSERT_GE(wave.size(), 44) << name;
        // The header fields are read from a copy: GCC's bounds warning cannot see past the size check
        // that the bytes are not QByteArray's shared empty array.
        const std::vector<char> bytes(wave.begin(), wave.end());
        EXPECT_EQ(wave.left(4), "RIFF");
        EXPECT_EQ(wave.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes.data() + 20), 1);  // PCM
        const quint32 rate = qFromLittleEndian<quint32>(bytes.data() + 24);
        const quint16 bits = qFromLittleEndian<quint16>(bytes.data() + 34);
        const quint32 data = qFromLittleEndian<quint32>(bytes.data() + 40);
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.data() + 4), quint32(wave.size() - 8));
        EXPECT_EQ(data, quint32(wave.size() - 44));
        const double seconds = double(data) / (rate * bits / 8);
        EXPECT_GT(seconds, 0.1) << name;
        EXPECT_LT(seconds, 1.0) << name;
        // Not silence.
        int16_t peak = 0;
        for (int i = 44; i + 1 < wave.size(); i += 2)
            peak = std::max<int16_t>(peak, qFromLittleEndian<qint16>(bytes.data() + i));
        EXPECT_GT(peak, 3000) << name;
    }
    EXPECT_NE(SoundWave("beep"), SoundWave("error"));
    EXPECT_TRUE(SoundWave("chime").isEmpty());
}

}  // namespace
