// SPDX-License-Identifier: GPL-3.0-or-later
// The standard dialogs and message boxes the windows use. The desktop program shows Qt's; tests put a
// scripted set in their place.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // Multi-select open dialog; empty when cancelled.
    virtual QStringList OpenFiles(QWidget* parent, const QString& title, const QString& filter);
    // Single-select open dialog; empty when cancelled.
    virtual QString OpenFile(QWidget* parent, const QString& title, const QString& filter);
    // Save dialog asking before overwriting; empty when cancelled. selectedFilter returns the filter chosen.
    virtual QString SaveFile(QWidget* parent, const QString& title, const QString& suggestion, const QString& filter,
                             QString* selectedFilter = nullptr);
    // Folder dialog; empty when cancelled.
    virtual QString Folder(QWidget* parent, const QString& title);
    virtual void Information(QWidget* parent, const QString& caption, const QString& text);
    virtual void Warning(QWidget* parent, const QString& caption, const QString& text);
    // Yes/No question with a warning icon; true for Yes.
    virtual bool Question(QWidget* parent, const QString& caption, const QString& text);
    // A question with a warning icon, one button per choice and a check box (none when checkText is
    // empty): the index of the chosen button (-1 when the box was closed otherwise); checked holds the
    // check box's state. Enter presses the button of defaultChoice.
    virtual int Choice(QWidget* parent, const QString& caption, const QString& text, const QStringList& choices,
                       int defaultChoice, const QString& checkText, bool& checked);
};
