// SPDX-License-Identifier: GPL-3.0-or-later
// Drop-down lists of the edit dialogs filled from and read back into the job core's choice boxes.
#pragma once

#include "jobs/EditForms.h"

#include <vector>

class QComboBox;

// Fills the box with the entries and selects the chosen one; an editable box shows the text.
void FillCombo(QComboBox* box, const TChoiceBox& choice);
// The box's entries, its selected index (-1 when empty) and the text it shows.
TChoiceBox ReadCombo(const QComboBox* box);

// A form record's choice box and the drop-down list that shows it.
template <class Form>
struct TComboField {
    QComboBox* Box;
    TChoiceBox Form::*Field;
};
template <class Form>
using TComboFields = std::vector<TComboField<Form>>;

// Every list of a form filled from the record, in order.
template <class Form>
void FillCombos(const TComboFields<Form>& fields, const Form& form)
{
    for (const TComboField<Form>& f : fields)
        FillCombo(f.Box, form.*f.Field);
}
// Every list of a form read back into the record.
template <class Form>
void ReadCombos(const TComboFields<Form>& fields, Form& form)
{
    for (const TComboField<Form>& f : fields)
        form.*f.Field = ReadCombo(f.Box);
}
