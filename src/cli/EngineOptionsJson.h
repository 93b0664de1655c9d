// SPDX-License-Identifier: GPL-3.0-or-later
// What a job would be run with, as JSON: the engine's inputs, outputs and filled conversion options,
// and the overlay the job's frames get (movelta-cli convert --print-options).
#pragma once

#include <nlohmann/json.hpp>

class TAVConverter;
struct TOverlayJob;
class TSubtitleSettings;
struct TOneFile;

nlohmann::json EngineOptionsJson(const TAVConverter& engine);
nlohmann::json OverlayJson(const TOverlayJob& overlay, const TOneFile& job, const TSubtitleSettings& subtitles);
