// What the unit must report once its identity has been written back: the
// serial number captured at link time, the revision the rewrite sent, and
// the carried firmware's date. Used on the identity read back right after
// the rewrite and again on the one read after the last reboot.
#pragma once

#include <QString>

enum class IdentityFault { None, Serial, Revision, FirmwareDate };

// The first field of `idn` that is not what the update wrote.
IdentityFault identityFault(const QString &idn, const QString &serial, const QString &revision);

// The field's name as the operator reads it ("Serial number", ...).
QString faultName(IdentityFault fault);

// The line that tells the operator what to do after a stop that leaves the
// unit without its own identity.
inline QString updateNotFinished() { return QStringLiteral("Update not finished - relink to the unit to finish it"); }
