// The clock and the scheduler, the same on every system.
#include <chrono>
#include <thread>

#include "platform/socket_layer.h"

namespace lanrpc::platform {

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t nowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void yieldProcessor() { std::this_thread::yield(); }

}  // namespace lanrpc::platform
