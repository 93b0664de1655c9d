// SPDX-License-Identifier: GPL-3.0-or-later
// A push button with an icon from the desktop's theme (the style's standard icon where the theme has
// none), its object name (the language files' key) and its text.
#pragma once

#include <QStyle>

class QPushButton;
class QString;
class QWidget;

QPushButton* IconButton(const char* name, const QString& text, const char* themeIcon, QStyle::StandardPixmap fallback,
                        QWidget* parent = nullptr);
