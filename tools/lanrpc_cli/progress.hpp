// Progress of a flash transfer on stdout: a bar redrawn in place on a
// terminal, else a line at every tenth of the transfer; then a final line.
#pragma once

#include <cstdint>
#include <string>

#include "lanrpc.h"

namespace cli {

class Progress {
 public:
  // `label` begins every line ("flash user").
  explicit Progress(std::string label);

  // The library's progress callback; context is the Progress.
  static void LANRPC_CALL report(void *context, int32_t done, int32_t total);
  // The final line, after the transfer succeeded.
  void finish();
  // Ends a bar that a failure cut short, so the error starts a line of its own.
  void abandon();

 private:
  void update(int32_t done, int32_t total);

  std::string label_;
  bool bar_;
  int lastTenth_ = -1;
  int32_t done_ = 0;
  int32_t total_ = 0;
  bool drawn_ = false;
};

}  // namespace cli
