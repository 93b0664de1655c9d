// SPDX-License-Identifier: GPL-3.0-or-later
// What the job core asks of the user interface. The desktop windows and the command-line front end
// each implement it.
#pragma once

#include <string>

class IFrontEnd {
public:
    virtual ~IFrontEnd() = default;
    // An information message.
    virtual void ShowMessage(const std::string& text) = 0;
    // The save dialog: filter such as ".mkv|*.mkv", default extension such as "*.mkv". Returns false
    // when the user cancels; otherwise chosen holds the file name.
    virtual bool SaveDialog(const std::string& suggestion, const std::string& filter,
                            const std::string& defaultExtension, std::string& chosen) = 0;
    // The folder dialog. Returns false when the user cancels.
    virtual bool FolderDialog(std::string& chosen) = 0;
    // Lets the user interface handle its pending events (between the files of a long add).
    virtual void ProcessPendingEvents() = 0;
};
