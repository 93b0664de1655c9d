// SPDX-License-Identifier: GPL-3.0-or-later
// Drop-down lists of the edit dialogs filled from and read back into the job core's choice boxes.
#pragma once

#include "jobs/EditForms.h"

class QComboBox;

// Fills the box with the entries and selects the chosen one; an editable box shows the text.
void FillCombo(QComboBox* box, const TChoiceBox& choice);
// The box's entries, its selected index (-1 when empty) and the text it shows.
TChoiceBox ReadCombo(const QComboBox* box);
