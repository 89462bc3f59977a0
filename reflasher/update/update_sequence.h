// Program Flash (cmdLdFlash): the whole update of a linked, verified unit in
// one run: confirmation, the flash images, the optional web page reload, save
// and reboot, search and relink, the identity rewrite, a second save and
// reboot, search and relink, and the check that the unit reports the identity
// read back after the rewrite (with the serial number captured at link time,
// the revision written and the carried firmware's date), the MAC address and
// the user identity read at link time, and the calibration lock closed again
// on a unit that was locked. Only a unit that proved all of them
// gets the success text.
// Progress is carried by UpdateState, which the steps set.
#pragma once

#include "update/flash_images.h"
#include "update/resume_offer.h"
#include "update/revision_rewrite.h"
#include "update/save_reboot.h"
#include "update/web_pages.h"

class Frm1;
struct CapturedIdentity;
class ServerSearch;
class UnitLink;

class UpdateSequence {
public:
    // Connects itself to cmdLdFlash; Save + Reboot connects itself to cmdReboot.
    UpdateSequence(Frm1 &frm1, ServerSearch &search, UnitLink &link);

    void cmdLdFlash_Click();

    // Finishing the unfinished update `id`, whose captured identity the
    // window state holds: the whole update again from the confirmation (the
    // unit's flash is not complete), from the web page reload on (the unit
    // runs the carried firmware but its pages may be cut short), or from the
    // identity rewrite on (the unit runs the carried firmware with its pages
    // done).
    void finishProgramming(const QString &id);
    void finishPages(const QString &id);
    void finishRewrite(const QString &id);

    FlashImages flash;
    WebPages pages;
    RevisionRewrite rewrite;
    SaveReboot saveReboot;
    ResumeOffer resume;

    // Attempt limits.
    static constexpr int firstSearches = 10;
    static constexpr int secondSearches = 5;
    static constexpr int relinks = 5;

private:
    bool confirmed();
    bool identityRecorded();
    CapturedIdentity capturedIdentity(const QString &calDate) const;
    void stopped();
    void proceed(bool programming);
    bool programmed();
    bool pagesLoaded();
    void rewriteUnlocked();
    bool rebootedAndRelinked();
    bool rewrittenAndRebooted();
    bool relinkedAgain();
    bool identityVerified();
    bool macAddressVerified();
    bool userIdentityVerified();
    bool lockVerified();
    void finish();

    // Runs FindSrvrs up to `attempts` times; the attempt that found the unit,
    // or attempts + 1.
    int searchForUnit(int attempts);
    // Up to `relinks` Relink attempts, each after the line `announce` (none
    // when empty) and, when it failed, followed by a wait of `pause`; then
    // the line `success` or the failure's, each with the attempt counter.
    bool relinked(const QString &announce, double pause, const QString &success);
    bool unitFound() const;

    QString reportedIdn_;     // the identity the rebooted unit reported
    QString reportedUserIdn_; // and its user identity reply

    Frm1 &w;
    ServerSearch &search_;
    UnitLink &link_;
};
