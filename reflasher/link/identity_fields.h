// The parts of a unit's identity reply that the update needs. The reply's
// fields are separated by commas: maker, model, serial number, firmware; the
// firmware field holds "Ver" and the date as yy.mm.dd.
#pragma once

#include <QString>

struct IdentityFields {
    // The seven characters before the third comma, leading blanks removed;
    // hasSerial is false when there is no third comma or fewer than seven
    // characters between the second and the third.
    bool hasSerial = false;
    QString serial;
    // The text after the third comma (empty when there is none).
    QString firmware;
};

IdentityFields identityFields(const QString &idn);

// The date digits of a firmware field: the text after "Ver" (or from its
// third character when there is no "Ver"), blanks before it removed, its
// first three full-stop separated parts joined ("17.11.02" gives "171102",
// "18.6.18" gives "18618").
QString firmwareDateDigits(const QString &firmware);

// The two halves of a firmware field "01.10 Ver 18.06.18": the revision
// before "Ver" and the date after it, blanks around them removed (the
// revision is the whole field when there is no "Ver", the date empty).
QString firmwareRevision(const QString &firmware);
QString firmwareDateText(const QString &firmware);
