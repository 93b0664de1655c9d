// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the audio and video edit dialogs back into a job: the values the dialogs hold (the same form
// records that loading fills) go into the job record and its working profile. Every text is checked
// before anything is written, so a refused save leaves the job as it was. Also the rules of the video
// dialog's time fields and crop values, which the dialog applies while the user types.
#pragma once

#include "jobs/EditForms.h"

#include <cstdint>
#include <string>

class TJobList;

struct TEditSaveResult {
    bool Saved = false;
    std::string Message;  // why the save was refused; empty when the user cancelled a dialog
};

// A time field of the video dialog: whole seconds and the picture number within the second (from 1).
struct TFrameTime {
    int64_t Seconds = 0;
    int Frame = 1;
    bool operator==(const TFrameTime&) const = default;
};

// "hh:mm:ss.ff" (hours may have more digits); false when the text is not of that form or minutes or
// seconds are above 59.
bool ParseFrameTime(const std::string& text, TFrameTime& time);
std::string FrameTimeText(const TFrameTime& time);
// The largest picture number a second has at the frame rate (25 at 25 fps, 30 at 29.97).
int FramesPerSecondField(double frameRate);
// A field's time: later than the length (more whole seconds, or the same second with a higher picture
// number) becomes the length; a picture number outside 1 .. FramesPerSecondField becomes the nearest.
TFrameTime ClampFrameTime(TFrameTime time, int64_t lengthMs, double frameRate);
// Milliseconds of a field: its seconds + trunc((picture - 1) x 1000 / frame rate).
int64_t FrameTimeMs(const TFrameTime& time, double frameRate);
// What a time picker loaded from the job shows: its seconds and picture number (carried in the date).
TFrameTime PickerFrameTime(const TTimePicker& picker);
// The date-time value kept for a field: the picture number as days from 2000-01-01, the time of day
// as the fraction.
double FrameTimeDateTime(const TFrameTime& time);

// A crop value after the dialog's rules: never negative, and at least 20 source pixels stay between
// it and the opposite crop of the same axis (size: the picture's width or height).
int ClampCrop(int value, int opposite, int size);

// The audio dialog's Save for the job of row: volume, no sound, the chosen stream and its channel
// choice; the output choice is applied again (fresh working profile, output name), which keeps what the
// video dialog chose for the picture (encoder, bit rate or constant quality, container); then sample
// rate, encoder and bit rate go into that profile. form's choice boxes carry the chosen index (Selected) and
// the text shown (Text); AudioStreams.Selected is -1 when the source has no audio stream.
TEditSaveResult SaveAudioEdit(TJobList& list, int row, const TAudioForm& form);

// The video dialog's Save: flips, no picture, crops, trim and its times (fields as TFrameTime in
// TimeStartEdit/TimeEndEdit: TimeMs = whole seconds x 1000, Frame = picture number), norm, frame size,
// frame rate, aspect, rotation; then the profile's encoder and bit rate, the tolerance, the container
// and the preset. frameRate is the source's (25 when unknown).
TEditSaveResult SaveVideoEdit(TOneFile& job, const TVideoForm& form, double frameRate);
