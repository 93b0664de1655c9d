// SPDX-License-Identifier: GPL-3.0-or-later
// The three short sounds of the batch driver ("complete", "beep", "error") as wave data made here:
// 16-bit mono PCM sine tones in a RIFF/WAVE container.
#pragma once

#include <QByteArray>

#include <string>

// The wave data of the sound of that name, matched without regard to case against BEEP, COMPLETE and
// ERROR; empty for any other name.
QByteArray SoundWave(const std::string& name);
