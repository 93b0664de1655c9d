// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/ChoiceCombo.h"

#include <QComboBox>
#include <QSignalBlocker>

// Signals are held back while the box is rebuilt, so clearing and refilling it reports no
// selection or text changes to connected slots.
void FillCombo(QComboBox* box, const TChoiceBox& choice)
{
    QSignalBlocker block(box);
    box->clear();
    for (const std::string& item : choice.Items)
        box->addItem(QString::fromStdString(item));
    // A Selected of -1 leaves no entry selected.
    box->setCurrentIndex(choice.Selected);
    if (box->isEditable())
        box->setEditText(QString::fromStdString(choice.Text));
}

TChoiceBox ReadCombo(const QComboBox* box)
{
    TChoiceBox choice;
    for (int i = 0; i < box->count(); ++i)
        choice.Items.push_back(box->itemText(i).toStdString());
    choice.Selected = box->currentIndex();
    // The shown text is trimmed of leading and trailing white space before it goes back into the
    // record; the entries are read back untrimmed.
    choice.Text = box->currentText().trimmed().toStdString();
    return choice;
}
