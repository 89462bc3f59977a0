// srq: service requests of one instrument as they come.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "command_table.hpp"
#include "connection.hpp"
#include "failure.hpp"
#include "lanrpc.h"

namespace cli {
namespace {

// A count or timeout of 0 is only ever the default, meaning no limit: the options accept 1 and up,
// and positive numbers.
struct SrqOptions {
  ConnectionOptions connection;
  std::string address;
  int32_t count = 0;     // 0: no end
  double timeoutS = 0;   // 0: wait as long as it takes
};

// Counts the requests the library's listener thread hands over.
class Requests {
 public:
  // Runs on the library's listener thread. The count rises under the mutex and the waiter is woken
  // after the lock is released; the callback's other arguments are ignored.
  static void LANRPC_CALL arrived(void *context, const char *, int32_t) {
    auto *self = static_cast<Requests *>(context);
    {
      std::lock_guard lock(self->mutex_);
      ++self->arrived_;
    }
    self->changed_.notify_one();
  }

  // Waits until more than `seen` have arrived, or until the deadline; the
  // number arrived.
  template <typename Deadline>
  int32_t waitBeyond(int32_t seen, const Deadline &deadline) {
    // The predicate also covers requests that arrived before the wait began and spurious wakeups.
    // With a deadline, the wait can return with arrived_ still equal to seen.
    std::unique_lock lock(mutex_);
    const auto more = [&] { return arrived_ > seen; };
    if (deadline) changed_.wait_until(lock, *deadline, more);
    else changed_.wait(lock, more);
    return arrived_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t arrived_ = 0;
};

void srq(const SrqOptions &options) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  // The seconds, given as a double, become a steady_clock deadline, so changes to the wall clock
  // do not move it.
  if (options.timeoutS > 0)
    deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeoutS));

  Connection connection(options.connection);
  Link link(connection, *parseGpibAddress(options.address));
  Requests requests;
  // The handle names the link to the unit; the count is kept here.
  check(lanrpc_srq_enable(connection.session(), link.id(), options.address.data(),
                          static_cast<int32_t>(options.address.size()), Requests::arrived, &requests),
        "cannot enable service requests of GPIB address " + options.address);
  int32_t printed = 0;
  while (options.count == 0 || printed < options.count) {
    const int32_t arrived = requests.waitBeyond(printed, deadline);
    // Without a deadline the wait returns only once more requests have arrived, so equality means
    // the deadline passed.
    if (arrived == printed) break;  // the wait ran out
    // Requests that piled up during one wait are printed one at a time, each after its own status
    // byte is read, and never past count: with count 2 and 3 arrived, two lines are printed.
    for (; printed < arrived && (options.count == 0 || printed < options.count); ++printed) {
      int32_t status = 0;
      check(lanrpc_readstb(connection.session(), link.id(), &status),
            "cannot read the status byte of GPIB address " + options.address);
      std::printf("srq %d from %s, status byte %d\n", printed + 1, options.address.c_str(), status);
      std::fflush(stdout);
    }
  }
  // Requests are disabled again before the local Requests the callback points at goes out of
  // scope; the result of this call is not checked.
  lanrpc_srq_enable(connection.session(), link.id(), nullptr, 0, nullptr, nullptr);
  // Only the timeout can end the loop short of count, so this reports it with kExitTimeout.
  if (options.count != 0 && printed < options.count)
    throw Failure("srq: " + std::to_string(printed) + " of " + std::to_string(options.count) +
                      " service requests came within " + CLI::detail::to_string(options.timeoutS) + " s",
                  kExitTimeout);
}

}  // namespace

void addSrqCommand(CommandTable &table) {
  auto options = std::make_shared<SrqOptions>();
  CLI::App &command = table.add(
      "srq", "Print a line for each service request of the instrument at ADDRESS",
      "Enables service requests on a link to ADDRESS and prints, for each request as it\n"
      "comes, its number and the status byte read after it. Ends after N requests (exit 0),\n"
      "or when --timeout runs out first (exit 3); without --count it runs until stopped.\n"
      "The gateway connects back to this computer for the requests.\n"
      "Example:\n  lanrpc srq 192.168.0.254 5 --count 1 --timeout 60",
      [options] { srq(*options); });
  // The connection options take the name --reply-timeout here, because --timeout below means the
  // wait for requests.
  addConnectionOptions(command, options->connection, "--reply-timeout");
  command.add_option("ADDRESS", options->address, "GPIB address P or P,S of the instrument (0: the gateway itself)")
      ->required()
      ->check(gpibAddressCheck());
  command.add_option("--count", options->count, "End after N service requests")
      ->type_name("N")
      ->check(CLI::Range(1, std::numeric_limits<int32_t>::max()));
  command.add_option("--timeout", options->timeoutS, "Give up after S seconds (exit 3)")
      ->type_name("S")
      ->check(CLI::PositiveNumber);
}

}  // namespace cli
