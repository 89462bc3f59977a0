/*
 * Splits an identity reply at its commas to get the serial number and the firmware field, then
 * splits the firmware field around "Ver" into the revision, the date text and the date digits.
 * identityFields walks the first three commas only, and the three firmware helpers each search for
 * "Ver" on their own.
 */
#include "link/identity_fields.h"

namespace {

constexpr qsizetype serialLength = 7;

QString withoutLeadingBlanks(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' '))
        ++start;
    return text.mid(start);
}

} // namespace

IdentityFields identityFields(const QString &idn)
{
    IdentityFields fields;
    QString rest = idn;
    for (int field = 1; field <= 3; ++field) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0)
            return fields;
        // Only the seven characters just before the third comma are kept. For "ARX Electronics,M1,
        // SN12345,01.10 Ver 18.06.18" the rest is " SN12345,...", its comma is at 8, mid(1, 7)
        // gives "SN12345".
        if (field == 3 && comma >= serialLength) {
            fields.hasSerial = true;
            fields.serial = withoutLeadingBlanks(rest.mid(comma - serialLength, serialLength));
        }
        rest = rest.mid(comma + 1);
    }
    fields.firmware = rest;
    return fields;
}

QString firmwareDateDigits(const QString &firmware)
{
    const qsizetype ver = firmware.indexOf(QLatin1String("Ver"));
    QString date = withoutLeadingBlanks(firmware.mid(ver < 0 ? 2 : ver + 3));
    if (!date.contains(QLatin1Char('.')))
        return date;
    QString digits;
    for (int part = 0; part < 3; ++part) {
        const qsizetype stop = date.indexOf(QLatin1Char('.'));
        if (stop < 0) {
            // The last part has no full stop after it, so only its first two characters count and
            // any text after the date is dropped.
            digits += date.left(2);
        } else {
            digits += date.left(stop);
            date = date.mid(stop + 1);
        }
    }
    return digits;
}

QString firmwareRevision(const QString &firmware)
{
    const qsizetype ver = firmware.indexOf(QLatin1String("Ver"));
    return (ver < 0 ? firmware : firmware.left(ver)).trimmed();
}

QString firmwareDateText(const QString &firmware)
{
    const qsizetype ver = firmware.indexOf(QLatin1String("Ver"));
    return ver < 0 ? QString() : firmware.mid(ver + 3).trimmed();
}
