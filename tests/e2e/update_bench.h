// The bench of an end-to-end update: the factory network (the test's thread
// as the operator at 192.168.0.10, the unit at 192.168.0.254), the demo
// firmware in a working directory of the test's own, unitsim
// serving there with the options of the test, and the window on the real
// library. Everything is removed when the bench goes.
#pragma once

#include "demo/box_watch.h"
#include "link/lanrpc_binding.h"
#include "scaled_seams.h"
#include "test_journal.h"
#include "updater.h"

#include "lan_segment.hpp"
#include "netns.hpp"
#include "sim_unit.hpp"
#include "work_dir.hpp"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UpdateBench {
public:
    // The program's waits run at this fraction of real time; the unit's
    // reboot lasts a real two seconds (and a tenth before it goes down).
    static constexpr double timeScale = 0.3;
    static constexpr int rebootSilenceMs = 2000;

    // With `keepState` the unit keeps its flash and saved configuration in
    // keptDir(), so that it can be switched on again after a power cut.
    explicit UpdateBench(std::vector<std::string> unitOptions = {}, bool keepState = false);
    ~UpdateBench();

    bool ready() const { return error_.empty(); }
    QByteArray error() const { return QByteArray::fromStdString(error_); }

    // The operator's actions.
    void findServer();
    void link(const QString &address = QStringLiteral("192.168.0.254"));
    void programFlash();
    void exit();

    // Ends the library's connection and the unit; what the unit held then
    // (its state file: key=value).
    std::map<std::string, std::string> unitState();

    // Whether the unit ended by itself (a power cut it was told to make)
    // within `timeout`.
    bool unitEnded(std::chrono::milliseconds timeout);
    // Switches the unit on again with the bench's options and `unitOptions`
    // (from keptDir() when the bench keeps the unit's state); false (see
    // error()) when it did not start.
    bool restartUnit(std::vector<std::string> unitOptions = {});
    std::filesystem::path keptDir() const { return work_.path() / "unit-kept"; }

    const std::filesystem::path &workDir() const { return work_.path(); }
    // What the unit programmed (stream-BASE.bin, pages/NAME).
    std::filesystem::path dumpDir() const { return work_.path() / "unit-flash"; }
    // Whether the unit's dump of the stream at `base` is the file `name` with
    // its checksum byte.
    bool programmedWith(const char *base, const char *name) const;

    // Every text the results box took, in order.
    QStringList results;

    ScaledSeams seams{timeScale};
    TestJournal journal;
    Frm1 *w = nullptr;

private:
    testsupport::NetnsSandbox net_; // the test's thread is in its primary namespace
    testsupport::WorkDir work_;
    testsupport::LanSegment lan_{net_, "192.168.0.10/24"};
    testsupport::SimUnit *unit_ = nullptr;
    LanrpcBinding lanrpc_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<BoxWatch> watch_;
    std::vector<std::string> unitArgs_; // every start's own options
    std::string error_;
};
