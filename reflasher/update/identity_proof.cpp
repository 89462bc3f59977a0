/*
 * Checks an identity read back from the unit field by field against what the update wrote, in a
 * fixed order, and names the first field that differs so the operator's error line can say which
 * one.
 */
#include "update/identity_proof.h"

#include "link/identity_fields.h"
#include "window/number_text.h"
#include "window/product.h"

// The order is fixed. A missing or different serial number is reported before the revision, and
// the revision before the firmware date. An identity in which nothing fits gives Serial, and the
// date is only looked at once the serial number and revision match.
IdentityFault identityFault(const QString &idn, const QString &serial, const QString &revision)
{
    const IdentityFields fields = identityFields(idn);
    if (!fields.hasSerial || fields.serial != serial)
        return IdentityFault::Serial;
    if (firmwareRevision(fields.firmware) != revision)
        return IdentityFault::Revision;
    if (leadingNumber(firmwareDateDigits(fields.firmware)) != product::firmwareDateNumber)
        return IdentityFault::FirmwareDate;
    return IdentityFault::None;
}

// None has no name: it falls out of the switch and gives an empty string.
QString faultName(IdentityFault fault)
{
    switch (fault) {
    case IdentityFault::Serial: return QStringLiteral("Serial number");
    case IdentityFault::Revision: return QStringLiteral("Revision");
    case IdentityFault::FirmwareDate: return QStringLiteral("Firmware date");
    case IdentityFault::None: break;
    }
    return QString();
}
