// The check of a freshly linked unit: is it the maker's 6240, what does the
// update need to keep (identity, serial number, MAC address, lock state,
// user identity), and is its firmware older than the one carried? Program
// Flash is enabled only for a unit that may be updated.
#pragma once

#include <functional>

class Frm1;

class UnitVerification {
public:
    explicit UnitVerification(Frm1 &frm1) : w(frm1) {}

    // Runs on budlink, right after both links were made.
    void verify();

    // Asked once the unit's identity is read; true ends the check.
    std::function<bool()> unfinishedUpdate;

private:
    void readLockState();
    bool readUserIdentity();
    bool readMacAddress();
    void judgeFirmware();

    Frm1 &w;
};
