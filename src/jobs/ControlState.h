// SPDX-License-Identifier: GPL-3.0-or-later
// Which actions of the main window are enabled and visible, computed from the job list.
#pragma once

#include <optional>
#include <string>

struct TControlState {
    bool ActionListEnabled = false;  // the action list (more than one checked row)
    bool JoinVisible = false;
    bool ConvertVisible = true;
    bool ConvertEnabled = false;
    bool JoinEnabled = false;
    bool RemoveSelectedEnabled = false;
    bool RemoveAllEnabled = false;
    bool SelectAllEnabled = false;

    bool TimeLeftVisible = false;
    bool EditAudioEnabled = false;  // also the audio dialog's Save button
    bool EditVideoEnabled = false;  // also the video dialog's Save button
    bool PlayEnabled = false;
    bool PlayVisible = true;
    bool PositionEnabled = false;
    bool PreviewVisible = false;

    // Only without a selected row: the snapshot button is disabled, Pause hidden, the preview stopped
    // and cleared, the position reset. Unset: the front end leaves those controls as they are.
    std::optional<bool> SnapshotEnabled;
    std::optional<bool> PauseVisible;
    bool StopAndClearPreview = false;
    std::optional<std::string> PositionText;
};
