// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/IconButton.h"

#include <QPushButton>

QPushButton* IconButton(const char* name, const QString& text, const char* themeIcon, QStyle::StandardPixmap fallback,
                        QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // The fallback icon comes from the button's own style; it is used when the theme has no icon
    // under themeIcon.
    button->setIcon(QIcon::fromTheme(QLatin1String(themeIcon), button->style()->standardIcon(fallback)));
    return button;
}
