// SPDX-License-Identifier: GPL-3.0-or-later
// The sound renderer of the desktop program: plays the graph's PCM through the default sound device
// (Qt Multimedia, pull mode from a ring the sound thread reads without ever waiting). Without a sound
// device it is the graph's null sink: silence paced by the clock, never an error.
#pragma once

#include "preview/playback/Renderers.h"

#include <memory>

// Call on the window's thread (the device object lives there). Also tells the playback layer how many
// output channels the default device has.
std::unique_ptr<playback::TAudioRenderer> CreateSoundRenderer();
