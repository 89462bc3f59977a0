#include "link/server_search.h"

#include "link/lanrpc_api.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <chrono>
#include <future>

ServerSearch::ServerSearch(Frm1 &frm1) : w(frm1)
{
    QObject::connect(w.cmdFindSrvrs, &QPushButton::clicked, &w, [this] {
        const Frm1::Step step(w);
        cmdFindSrvrs_Click();
    });
    QObject::connect(w.combSrvrs, &QComboBox::editTextChanged, &w, [this] { combSrvrs_Change(); });
}

void ServerSearch::combSrvrs_Change() { w.cmdLink->setEnabled(true); }

void ServerSearch::cmdFindSrvrs_Click()
{
    w.txtError->hide();
    w.txtError->repaint();
    w.setServerResponse(QString());
    w.setResults(QStringLiteral("FindServers: Wait while looking for lanrpc Interfaces"));

    const int16_t count = search();
    if (count > 0) {
        w.combSrvrs->clear();
        w.combSrvrs->clearEditText();
        listServers(count);
        if (count == 1) {
            w.setResults(QStringLiteral("FindServers: ") + numberText(count) + QStringLiteral(" server found"));
            w.combSrvrs->setEditText(w.combSrvrs->itemText(0));
        } else {
            w.setResults(QStringLiteral("FindServers: ") + numberText(count) + QStringLiteral(" servers found"));
        }
        w.appendResults(QStringLiteral("Select a server and press Create Link"));
    }
    w.cmdLink->setEnabled(true);
}

void ServerSearch::FindSrvrs()
{
    w.txtError->hide();
    w.txtError->repaint();
    w.setServerResponse(QString());
    w.combSrvrs->clearEditText();
    w.combSrvrs->clear();

    const int16_t count = search();
    if (count <= 0)
        return;
    listServers(count);
    if (count == 1)
        w.combSrvrs->setEditText(w.combSrvrs->itemText(0));
}

// Runs a new search; the server count, or 0 or less after the failure has
// been shown.
int16_t ServerSearch::search()
{
    w.SrvrIP = w.ReadBuf;
    buffer_ = libraryText(w.SrvrIP);
    const int16_t count = statusWord(searchWhileAnswering());
    w.SrvrIP = wholeBuffer(buffer_);
    if (count < 0)
        w.showError(QStringLiteral("Find Server Error") + numberText(count) + QStringLiteral(" - Retry"));
    else if (count == 0)
        w.showError(QStringLiteral("No Servers found"));
    return count;
}

// The broadcast search takes seconds: it runs on a thread of its own while
// the window answers the desktop (and nothing else; see Frm1::answerDesktop).
// The library is not used by anything else meanwhile.
int32_t ServerSearch::searchWhileAnswering()
{
    const Frm1::Step step(w);
    char *buffer = buffer_.data();
    LanrpcApi &lanrpc = w.lanrpc;
    std::future<int32_t> search =
        std::async(std::launch::async, [&lanrpc, buffer] { return lanrpc.findLanrpcServer(0, buffer); });
    while (search.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        w.answerDesktop();
    return search.get();
}

// Lists the first server (already in the buffer) and fetches the others one
// by one into the same buffer. A failed fetch leaves the buffer as it was, so
// the entry repeats the previous address.
void ServerSearch::listServers(int16_t count)
{
    // Filling the list is no edit of the box's text: keep the text as it is
    // and let no change notice out.
    const QSignalBlocker quiet(w.combSrvrs);
    for (int16_t i = 1; i <= count; ++i) {
        w.combSrvrs->insertItem(i - 1, textUpToZero(w.SrvrIP));
        if (i == count)
            break;
        w.Er = statusWord(w.lanrpc.findLanrpcServer(i, buffer_.data()));
        w.SrvrIP = wholeBuffer(buffer_);
        if (w.Er == -1)
            w.showError(QStringLiteral("Find Server Fetch Error") + numberText(w.Er) + QStringLiteral(" - Call Tevo"));
    }
    w.combSrvrs->setCurrentIndex(-1);
}
