// Numbers inside the updater's texts.
#pragma once

#include <QString>

#include <cstdint>

// A number as it follows a message: decimal, after one blank when it is zero
// or positive, after its minus sign when negative (" 5", "-1", " 171102").
QString numberText(double value);

// The number at the start of `text`, leading blanks skipped: an optional
// sign, digits and an optional fraction; 0 when the text starts otherwise.
double leadingNumber(const QString &text);

// `value` rounded to the nearest whole number (halves to even) and held
// within the signed 16-bit range.
int16_t roundedWord(double value);
