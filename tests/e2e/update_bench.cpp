#include "update_bench.h"

#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <numeric>

namespace {
constexpr char unitAddress[] = "192.168.0.254";
}

UpdateBench::UpdateBench(std::vector<std::string> unitOptions, bool keepState)
{
    if (!net_.ok() || !lan_.ok()) {
        error_ = "no factory network: " + (net_.ok() ? lan_.error() : net_.error());
        return;
    }
    // The command's nonzero result counts as failure. This includes the case where the program
    // could not be run.
    if (std::system((std::string(DEMO_FIRMWARE_PATH) + " " + work_.path().string()).c_str()) != 0) {
        error_ = "demo-firmware failed";
        return;
    }
    // unitArgs_ is kept so that restartUnit starts the unit with the same dump directory, state
    // file and reboot silence. unitOptions apply to one start only.
    unitArgs_ = {"--reboot-silence-ms", std::to_string(rebootSilenceMs), "--flash-dump",
                 dumpDir().string(), "--state-file", (work_.path() / "unit-state.txt").string()};
    if (keepState)
        unitArgs_.insert(unitArgs_.end(), {"--persist", keptDir().string()});
    std::vector<std::string> args = unitArgs_;
    args.insert(args.end(), unitOptions.begin(), unitOptions.end());
    unit_ = lan_.addUnit(unitAddress, args);
    if (unit_ == nullptr) {
        error_ = lan_.error();
        return;
    }
    // w points into the updater's form. It is valid only while updater_ lives.
    updater_ = std::make_unique<Updater>(lanrpc_, seams, journal.journal);
    w = &updater_->frm1;
    watch_ = std::make_unique<BoxWatch>(*w, [this](BoxWatch::Box box, const QString &text) {
        if (box == BoxWatch::Box::Results)
            results << text;
    });
    w->show();
}

UpdateBench::~UpdateBench()
{
    // The watch is reset first because it holds a reference to *w, which belongs to the updater
    // destroyed next.
    watch_.reset();
    updater_.reset();
    lanrpc_.disconnectEth488();
}

void UpdateBench::findServer() { QTest::mouseClick(w->cmdFindSrvrs, Qt::LeftButton); }

void UpdateBench::link(const QString &address)
{
    if (w->combSrvrs->currentText() != address)
        w->combSrvrs->setEditText(address);
    QTest::mouseClick(w->cmdLink, Qt::LeftButton);
}

void UpdateBench::programFlash() { QTest::mouseClick(w->cmdLdFlash, Qt::LeftButton); }

void UpdateBench::exit() { QTest::mouseClick(w->cmdExit, Qt::LeftButton); }

std::map<std::string, std::string> UpdateBench::unitState()
{
    lanrpc_.disconnectEth488();
    std::map<std::string, std::string> state;
    // The map is empty if there is no unit or if stopping it returns nonzero.
    if (unit_ == nullptr || unit_->stop() != 0)
        return state;
    std::ifstream in(work_.path() / "unit-state.txt");
    // Lines without '=' are skipped, and the value is everything after the first '='. For example,
    // "hostname=a=b" gives key "hostname" and value "a=b". A repeated key keeps its last value.
    for (std::string line; std::getline(in, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            state[line.substr(0, eq)] = line.substr(eq + 1);
    return state;
}

bool UpdateBench::unitEnded(std::chrono::milliseconds timeout)
{
    return unit_ != nullptr && unit_->waitEnded(timeout).has_value();
}

bool UpdateBench::restartUnit(std::vector<std::string> unitOptions)
{
    std::vector<std::string> args = unitArgs_;
    args.insert(args.end(), unitOptions.begin(), unitOptions.end());
    // The unit at index 0 is replaced. On failure unit_ becomes null, and error_ takes the
    // network's error.
    unit_ = lan_.restartUnit(0, args);
    if (unit_ == nullptr)
        error_ = lan_.error();
    return unit_ != nullptr;
}

bool UpdateBench::programmedWith(const char *base, const char *name) const
{
    bool found = false;
    const std::vector<uint8_t> stream =
        testsupport::WorkDir::read(dumpDir() / (std::string("stream-") + base + ".bin"), &found);
    const std::vector<uint8_t> file = testsupport::WorkDir::read(work_.path() / name);
    // The stream must be the file plus one trailing byte that brings the total sum to 0 mod 256.
    // For example, a file of 0x10 and 0x20 sums to 48, so the stream ends with 208 and sums to
    // 256.
    return found && !file.empty() && stream.size() == file.size() + 1 &&
           std::equal(file.begin(), file.end(), stream.begin()) &&
           std::accumulate(stream.begin(), stream.end(), 0U) % 256 == 0;
}
