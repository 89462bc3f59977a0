// Find Server, FindSrvrs and the server box: the broadcast search for
// lanrpc servers and the list of the addresses that answered.
#pragma once

#include <QByteArray>

#include <cstdint>

class Frm1;

class ServerSearch {
public:
    // Connects itself to cmdFindSrvrs and to changes of combSrvrs' text.
    explicit ServerSearch(Frm1 &frm1);

    // The operator's search: progress lines, the list, the one server chosen.
    void cmdFindSrvrs_Click();
    // The update sequence's search: an emptied box, refilled; with exactly
    // one server its address becomes the box text. No progress lines.
    void FindSrvrs();
    // Any change of the box's text, typed or set by a step, enables cmdLink.
    void combSrvrs_Change();

private:
    int16_t search();
    int32_t searchWhileAnswering();
    void listServers(int16_t count);

    Frm1 &w;
    QByteArray buffer_; // one buffer for all the calls of a search
};
