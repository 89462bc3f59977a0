/*
 * Converts between numbers and the text form used in messages. numberText writes whole numbers
 * without decimals and others with up to 15 significant digits. leadingNumber reads the number a
 * text starts with, and roundedWord narrows a double to a clamped 16-bit value.
 */
#include "window/number_text.h"

#include <cmath>
#include <limits>

QString numberText(double value)
{
    QString digits;
    // Whole values below 1e15 in size print as integers, so 5.0 gives " 5". The limit keeps the
    // long long cast exact; NaN and infinities fall to the 'g' branch.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        digits = QString::number(static_cast<long long>(value));
    else
        digits = QString::number(value, 'g', 15);
    // Negative zero is not less than zero, so it also gets the leading blank.
    return value < 0 ? digits : QLatin1Char(' ') + digits;
}

double leadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const qsizetype digitsStart = i;
    // The code check keeps the scan to ASCII digits, since isDigit also accepts digits of other
    // scripts.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    bool anyDigit = i > digitsStart;
    if (i < n && text[i] == QLatin1Char('.')) {
        const qsizetype fractionStart = ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        anyDigit = anyDigit || i > fractionStart;
    }
    // A text with no digit, such as "-" or ".", yields 0. "-.5" still reads as -0.5 because the
    // fraction alone counts.
    if (!anyDigit)
        return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0;
}

int16_t roundedWord(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(value);
    // Clamping before the cast keeps the conversion in range: 40000.4 gives 32767, and -1e9 gives
    // -32768.
    if (rounded <= std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    if (rounded >= std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(rounded);
}
