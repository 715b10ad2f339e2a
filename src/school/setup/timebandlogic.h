#pragma once
// The text form of a time band, "HH:MM--HH:MM", as the entry dialog checks and masks it.

#include "data/records/records_school.h"

#include <QString>

QString TimeBandText(const QString& from, const QString& to); // "%s--%s"
QString TimeBandText(const TimeBandRec& band);
// From is the text's first 5 characters, to its last 5.
void SetTimeBandFromText(TimeBandRec& band, const QString& text);

// What the typing mask does with the field's text after a change.
struct TimeBandMaskStep {
    QString text;    // the field's new text (unchanged when nothing is rewritten)
    int caret = -1;  // where the caret goes; -1 leaves it
    QString message; // shown with the caption "格式错误" when not empty
};
TimeBandMaskStep ApplyTimeBandMask(const QString& text);

// Only digits, backspace and "." reach the field.
bool TimeBandKeyAllowed(QChar c);

// The check of OK: an empty message when the text is a valid band; else the message (caption
// "格式错误") and the characters to select (selStart == selEnd: none).
struct TimeBandTextCheck {
    QString message;
    int selStart = 0;
    int selEnd = 0;
};
TimeBandTextCheck CheckTimeBandText(const QString& text);
