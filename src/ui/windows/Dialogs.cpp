// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/Dialogs.h"

#include <QFileDialog>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

QStringList TDialogs::OpenFiles(QWidget* parent, const QString& title, const QString& filter)
{
    // An empty start directory leaves the starting folder to Qt's dialog.
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

QString TDialogs::OpenFile(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString TDialogs::SaveFile(QWidget* parent, const QString& title, const QString& suggestion, const QString& filter,
                           QString* selectedFilter)
{
    // selectedFilter may be null when the caller does not need the chosen filter.
    return QFileDialog::getSaveFileName(parent, title, suggestion, filter, selectedFilter);
}

QString TDialogs::Folder(QWidget* parent, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

void TDialogs::Information(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::information(parent, caption, text);
}

void TDialogs::Warning(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::warning(parent, caption, text);
}

bool TDialogs::Question(QWidget* parent, const QString& caption, const QString& text)
{
    // Any result other than Yes, including closing the box, counts as No.
    return QMessageBox::warning(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int TDialogs::Choice(QWidget* parent, const QString& caption, const QString& text, const QStringList& choices,
                     int defaultChoice, const QString& checkText, bool& checked)
{
    // The box has no standard buttons. Each choice becomes an AcceptRole button in list order, so
    // a button's index is its choice's index.
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> buttons;
    for (const QString& choice : choices)
        buttons << box.addButton(choice, QMessageBox::AcceptRole);
    // An out-of-range defaultChoice leaves the default button to Qt.
    if (defaultChoice >= 0 && defaultChoice < buttons.size())
        box.setDefaultButton(buttons[defaultChoice]);
    // The check box is added only when there is text for it.
    if (!checkText.isEmpty())
        box.setCheckBox(new QCheckBox(checkText, &box));
    box.exec();
    // Without a check box, checked is false.
    checked = box.checkBox() && box.checkBox()->isChecked();
    // When the box was closed without a choice button, clickedButton is not in the list and
    // indexOf gives -1.
    return static_cast<int>(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
}
