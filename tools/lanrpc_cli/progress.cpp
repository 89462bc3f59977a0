/*
 * Shows flash transfer progress. The library calls report with the Progress as its context, update
 * redraws the bar or prints tenths, and finish or abandon close the bar line.
 */
#include "progress.hpp"

#include <cstdio>

#include "terminal.hpp"

namespace cli {
namespace {

constexpr int kBarWidth = 40;

int percent(int32_t done, int32_t total) {
  // A total of zero or less counts as 100%. done is widened to 64 bits so that done * 100 cannot
  // overflow.
  return total <= 0 ? 100 : static_cast<int>(static_cast<int64_t>(done) * 100 / total);
}

}  // namespace

Progress::Progress(std::string label) : label_(std::move(label)), bar_(stdoutIsTerminal()) {}

void LANRPC_CALL Progress::report(void *context, int32_t done, int32_t total) {
  static_cast<Progress *>(context)->update(done, total);
}

void Progress::update(int32_t done, int32_t total) {
  done_ = done;
  total_ = total;
  const int share = percent(done, total);
  if (bar_) {
    const int filled = share * kBarWidth / 100;
    std::printf("\r%s [%s%s] %3d%% %d/%d bytes", label_.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
                std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), share, done, total);
    drawn_ = true;
  } else if (share / 10 > lastTenth_) {
    lastTenth_ = share / 10;
    std::printf("%s: %d%% (%d of %d bytes)\n", label_.c_str(), share, done, total);
  }
  std::fflush(stdout);
}

void Progress::finish() {
  abandon();
  std::printf("%s: done, %d bytes\n", label_.c_str(), total_);
  std::fflush(stdout);
}

void Progress::abandon() {
  if (drawn_) std::printf("\n");
  drawn_ = false;
  std::fflush(stdout);
}

}  // namespace cli
