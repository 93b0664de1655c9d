// SPDX-License-Identifier: GPL-3.0-or-later
// The program's preview player. Until the playback layer is part of the build, no player opens anything
// and the preview stays black.
#include "ui/windows/PreviewPanel.h"

std::unique_ptr<IPreviewPlayer> MakePreviewPlayer(QWidget*)
{
    return MakeNullPreviewPlayer();
}
