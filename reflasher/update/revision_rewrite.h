// WrtRev: after the first reboot, writes the unit's identity into the new
// firmware with device commands (revision, serial number, MAC address, the
// user-defined identity, the calibration date), opening and closing the
// calibration lock around the writes when it was on, and saves it. The
// identity read back becomes NewIDN; on success UpdateState becomes 3.
// The update stops, with a line that says what and what to do next, when a
// command it cannot do without fails (the lock, the revision, the serial
// number, the MAC address, the user identity) or when the identity read
// back does not carry what was written.
#pragma once

#include <QString>

class Frm1;

class RevisionRewrite {
public:
    explicit RevisionRewrite(Frm1 &frm1) : w(frm1) {}

    void WrtRev();

    // The revision to write for an old identity: the two characters before
    // its first full stop, the full stop and "10" ("01.09" gives "01.10").
    // An identity without such a start gives the carried firmware's revision.
    static QString revisionText(const QString &oldIdn);
    // Today's date in the host's short date form.
    QString dateText() const;

private:
    void send(const QString &command);
    bool sent(const QString &command, const QString &notDone);
    bool readBackProved(const QString &revision);
    bool writeMacAddress();

    Frm1 &w;
};
