// Select and Create Link and Relink: the two links to the unit at its
// factory address; the click goes on to check the unit (UnitVerification).
#pragma once

#include "link/unit_verification.h"

#include <QString>

#include <functional>

class Frm1;

class UnitLink {
public:
    // Connects itself to cmdLink.
    explicit UnitLink(Frm1 &frm1);

    void cmdLink_Click();
    // After a reboot: the same address rule and links, no check of the unit.
    // budlink is non-zero afterwards exactly when both links were made.
    void Relink();

    // Asked right after a link read the unit's identity, before the unit is
    // checked: true when it took the unit over (an unfinished update of it).
    void setUnfinishedUpdateCheck(std::function<bool()> check) { verification_.unfinishedUpdate = std::move(check); }

private:
    bool isFactoryAddress(const QString &address);
    bool makeLinks(const QString &host, bool relinking);
    void releaseLink();

    Frm1 &w;
    UnitVerification verification_;
};
