// SPDX-License-Identifier: GPL-3.0-or-later
// The editing windows of the desktop program: audio edit, video edit, subtitle settings and DVD title
// selection, made with the main window as their parent (they stay above it), translated with it, and
// opened from its EDIT VIDEO and EDIT AUDIO buttons, the Subtitles Settings menu item, the row's
// subtitle link and the DVD menus.
#pragma once

class TFMain;
class TFrmAudioEdit;
class TFrmSubEdit;
class TFrmVideoEdit;
class TfrmDVDSelect;

struct TEditWindows {
    TFrmAudioEdit* Audio;
    TFrmVideoEdit* Video;
    TFrmSubEdit* Subtitles;
    TfrmDVDSelect* Dvd;
};

// Creates the four windows and binds them to the main window; they live as long as it does.
TEditWindows AttachEditWindows(TFMain& main);
