// LdHTML: stores the unit's standard web pages (the window's page table) in
// one flash_webservice call. On success UpdateState becomes 2; on failure
// Save + Reboot is disabled and the state is left as it was.
#pragma once

#include <QString>

class Frm1;

class WebPages {
public:
    explicit WebPages(Frm1 &frm1) : w(frm1) {}

    void LdHTML();

    // The page table's names in order, joined by ":".
    QString nameList() const;

private:
    Frm1 &w;
};
