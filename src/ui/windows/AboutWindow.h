// SPDX-License-Identifier: GPL-3.0-or-later
// The about window: program name, version, the program's licence, the FFmpeg it runs with and that
// licence, and the web site, opened in the browser when clicked.
#pragma once

#include <QDialog>

// The product's web site and its online help page.
inline constexpr const char* kWebSite = "https://www.movelta.com/";
inline constexpr const char* kHelpPage = "https://www.movelta.com/help/";

class TAboutWindow : public QDialog {
public:
    TAboutWindow(const QString& version, QWidget* parent = nullptr);
    // The licence texts in the window's language.
    void SetLicenceTexts(const QString& program, const QString& ffmpeg);
};
