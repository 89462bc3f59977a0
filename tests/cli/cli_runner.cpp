/*
 * Runs the command-line program under test as a child process and gathers its exit status, stdout,
 * stderr and run time into a CliRun. runCommand receives a buffer for stdout only, so stderr goes
 * through a scratch file instead. The file also splits text into lines and checks JSON conditions
 * with jq.
 */
#include "cli_runner.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "process.hpp"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// A file of its own in the temporary folder, removed when the object goes.
class ScratchFile {
 public:
  // mkstemp fills in the XXXXXX in place and creates the file, giving a unique name. The
  // descriptor is closed at once because every later use reopens the file by path.
  ScratchFile() {
    std::string name = (fs::temp_directory_path() / "lanrpc-cli-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) ::close(fd);
    path_ = name;
  }
  ~ScratchFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  const std::string &path() const { return path_; }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write(const std::string &text) const { std::ofstream(path_, std::ios::binary) << text; }

 private:
  std::string path_;
};

}  // namespace

std::string CliRun::shown() const {
  return "exit " + std::to_string(status) + "\n--- stdout\n" + out + "--- stderr\n" + err;
}

CliRun runCli(const std::vector<std::string> &args, std::chrono::milliseconds timeout, const testsupport::Netns *ns) {
  // stderr goes to a file of its own through the shell; the shell then
  // becomes the command.
  ScratchFile errors;
  // Under sh -c, $0 is the first argument after the script (the program's path) and "$@" holds the
  // rest, so the arguments reach the program unchanged. exec replaces the shell with the program,
  // so the exit status is the program's own.
  std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" 2>\"$LANRPC_CLI_STDERR\"", LANRPC_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ::setenv("LANRPC_CLI_STDERR", errors.path().c_str(), 1);
  CliRun run;
  const auto start = std::chrono::steady_clock::now();
  run.status = testsupport::runCommand(argv, timeout, ns != nullptr ? ns->fd() : -1, &run.out);
  // Measured around the whole child run, including the shell's start-up.
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Read only after the child has ended, so the file holds everything the program wrote to stderr.
  run.err = errors.read();
  return run;
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Writes the JSON to a scratch file and runs jq -e on it. With -e, jq exits 0 only when its last
// output is neither false nor null, so status 0 means the condition holds. `why` receives the
// status and jq's output for failure messages.
bool jsonHolds(const std::string &json, const std::string &condition, std::string *why) {
  ScratchFile document;
  document.write(json);
  std::string said;
  const int status = testsupport::runCommand({"jq", "-e", condition, document.path()}, 10s, -1, &said);
  if (why != nullptr) *why = "jq -e '" + condition + "' gave " + std::to_string(status) + ": " + said;
  return status == 0;
}

}  // namespace clitest
