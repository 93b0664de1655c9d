// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/DialogParts.h"

#include "ui/widgets/IconButton.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent)
{
    return Named(new QLabel(text, parent), name);
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = Named(new QPushButton(text, parent), name);
    // With autoDefault off, focusing the button in a dialog does not make it the one Enter
    // presses; only a button set as default reacts.
    button->setAutoDefault(false);
    return button;
}

QPushButton* NamedIconButton(const char* name, const QString& text, const char* themeIcon,
                             QStyle::StandardPixmap fallback, const QString& tip)
{
    auto* button = IconButton(name, text, themeIcon, fallback);
    button->setAutoDefault(false);
    // An empty tip leaves the tool tip as IconButton made it.
    if (!tip.isEmpty())
        button->setToolTip(tip);
    return button;
}

QBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    // The leading stretch takes the free space, so the buttons sit at the right edge in the order
    // given.
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

void SetEditWindow(QDialog* dialog, const char* name, const QString& title)
{
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(title);
    // A dialog with a parent stays above it; the frame and moving stay the window manager's.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}
