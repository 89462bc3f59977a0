// flash and pages against a simulated unit that dumps what it programmed:
// the bytes arrive whole in the area named, and progress without a
// terminal is a line per tenth, then a final line.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "netns.hpp"
#include "sim_unit.hpp"
#include "work_dir.hpp"

namespace {

using namespace clitest;
using testsupport::NetnsSandbox;
using testsupport::patternBytes;
using testsupport::SimUnit;
using testsupport::WorkDir;

constexpr char kHost[] = "127.0.0.1";

// The image and the byte that makes all of it sum to 0 mod 256.
std::vector<uint8_t> streamOf(std::vector<uint8_t> image) {
  const unsigned sum = std::accumulate(image.begin(), image.end(), 0U);
  image.push_back(static_cast<uint8_t>((256 - sum % 256) % 256));
  return image;
}

class Flash : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok()) << net_.error();
    ASSERT_TRUE(unit_.ready()) << unit_.error();
  }
  std::vector<uint8_t> dumped(const std::string &name) const { return WorkDir::read(dump_ / name); }

  NetnsSandbox net_;
  WorkDir work_;  // also the working directory
  std::filesystem::path dump_ = work_.path() / "dump";
  SimUnit unit_{{"--flash-dump", dump_.string()}};
};

// Progress lines "LABEL: P% (D of T bytes)": rising by at least a tenth
// each, ending at 100 % of `total`; then "LABEL: done, T bytes".
void expectProgress(const std::string &out, const std::string &label, size_t total) {
  const std::vector<std::string> all = lines(out);
  ASSERT_GE(all.size(), 2u) << out;
  EXPECT_EQ(all.back(), label + ": done, " + std::to_string(total) + " bytes");
  const std::regex progress(label + R"(: (\d+)% \((\d+) of (\d+) bytes\))");
  int lastTenth = -1;
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    std::smatch field;
    ASSERT_TRUE(std::regex_match(all[i], field, progress)) << all[i];
    const int percent = std::stoi(field[1]);
    EXPECT_GT(percent / 10, lastTenth) << all[i];
    lastTenth = percent / 10;
    EXPECT_EQ(std::stoul(field[3]), total) << all[i];
    EXPECT_EQ(std::stoul(field[2]) * 100 / total, static_cast<size_t>(percent)) << all[i];
  }
  EXPECT_EQ(all[all.size() - 2], label + ": 100% (" + std::to_string(total) + " of " + std::to_string(total) + " bytes)");
}

TEST_F(Flash, AnImageArrivesWholeInTheAreaNamed) {
  struct Case {
    const char *area;
    const char *stream;  // the dump of the area's first block
  };
  const Case cases[] = {
      {"boot", "stream-00000.bin"}, {"factory", "stream-10000.bin"}, {"user", "stream-60000.bin"},
      {"-1", "stream-00000.bin"},   {"1", "stream-50000.bin"},
  };
  uint8_t seed = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.area);
    // Twenty records: far more than ten progress lines would allow.
    const std::vector<uint8_t> image = patternBytes(20000, seed++);
    work_.write("image.bin", image);
    const CliRun run = runCli({"flash", kHost, c.area, "image.bin"});
    ASSERT_EQ(run.status, 0) << run.shown();
    EXPECT_EQ(run.err, "");
    expectProgress(run.out, std::string("flash ") + c.area, image.size() + 1);
    EXPECT_EQ(lines(run.out).size(), 12u) << "a line per tenth and the last:\n" << run.out;
    EXPECT_EQ(dumped(c.stream), streamOf(image));
  }
}

TEST_F(Flash, PagesGoAsFilesInAFolderOrAsAListInTheWorkingDirectory) {
  const std::vector<uint8_t> index = patternBytes(3000, 7);
  const std::vector<uint8_t> logo = patternBytes(500, 9);
  std::filesystem::create_directory(work_.path() / "www");
  work_.write("www/index.html", index);
  work_.write("www/logo.gif", logo);

  const CliRun files = runCli({"pages", kHost, "www/index.html", (work_.path() / "www/logo.gif").string()});
  ASSERT_EQ(files.status, 0) << files.shown();
  expectProgress(files.out, "pages", 65536);
  EXPECT_EQ(dumped("pages/index.html"), index);
  EXPECT_EQ(dumped("pages/logo.gif"), logo);

  std::filesystem::remove_all(dump_ / "pages");
  std::filesystem::current_path(work_.path() / "www");
  const CliRun list = runCli({"pages", kHost, "logo.gif:index.html"});
  std::filesystem::current_path(work_.path());
  ASSERT_EQ(list.status, 0) << list.shown();
  EXPECT_EQ(dumped("pages/index.html"), index);
  EXPECT_EQ(dumped("pages/logo.gif"), logo);
}

}  // namespace
