// The whole program: the window and the objects that carry out its steps,
// each connected to its own buttons. The update sequence joins them here.
#pragma once

#include "journal/update_journal.h"
#include "link/server_search.h"
#include "link/unit_link.h"
#include "update/update_sequence.h"
#include "window/frm1.h"

class Updater {
public:
    Updater(LanrpcApi &lanrpc, Seams &seams, UpdateJournal &journal)
        : frm1(lanrpc, seams, journal), search(frm1), link(frm1), update(frm1, search, link)
    {
    }

    Frm1 frm1;
    ServerSearch search;
    UnitLink link;
    UpdateSequence update;
};
