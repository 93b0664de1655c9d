// SPDX-License-Identifier: GPL-3.0-or-later
// Small pieces the dialogs share: named controls (the object name is the language files' key) and the
// row of buttons at the bottom right.
#pragma once

#include <QString>
#include <QStyle>

class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// Gives a control its object name and returns it.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent = nullptr);
QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent = nullptr);
// The same with an icon from the desktop's theme (the style's standard icon where the theme has none) and
// its tool tip, when one is given.
QPushButton* NamedIconButton(const char* name, const QString& text, const char* themeIcon,
                             QStyle::StandardPixmap fallback, const QString& tip = {});
// The bottom row: stretch, then the buttons in order.
QBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);
// Window flags of an edit dialog: a tool window that stays above the window that opened it, with the
// desktop's own frame.
void SetEditWindow(QDialog* dialog, const char* name, const QString& title);
