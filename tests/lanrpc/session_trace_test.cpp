// What a session says through its callbacks: one trace line per exchange,
// flash progress up to the total, and a service request nobody handles
// reported to the trace, never printed.
#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "process.hpp"
#include "session_support.hpp"
#include "srq_support.hpp"
#include "work_dir.hpp"

namespace {

using namespace sessiontest;
using namespace std::chrono_literals;
using testsupport::WorkDir;

// channel, procedure name, program/procedure, xid, result, time.
const std::regex kExchangeLine(R"(^(portmap|core|abort|config) (\S+) \((\d+)/(\d+)\) xid (\d+): (.*), (\d+) us$)");

TEST(SessionTrace, OneLinePerExchangeNamingIt) {
  SessionUnit u({"--fault", "silence:core:13:1"}, optionsWith(300));
  ASSERT_TRUE(u.ready());
  lanrpc_session *s = u.session();
  Lines trace;
  ASSERT_EQ(lanrpc_set_trace(s, Lines::trace, &trace), LANRPC_OK);

  const size_t before = u.unit().received().size();
  int32_t lid = 0;
  ASSERT_EQ(lanrpc_link(s, 0, 0, 0, &lid), LANRPC_OK);
  ASSERT_EQ(lanrpc_write(s, lid, "*IDN?\n", 6, LANRPC_FLAG_END, nullptr), LANRPC_OK);
  char reply[128];
  int32_t count = 0;
  ASSERT_EQ(lanrpc_read(s, lid, reply, sizeof reply, 0, 0, &count, nullptr), LANRPC_OK);

  const std::vector<std::string> lines = trace.lines();
  const auto records = u.unit().received();
  ASSERT_EQ(lines.size(), records.size() - before) << "one line for each call the unit received";
  std::vector<std::string> names;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::smatch field;
    ASSERT_TRUE(std::regex_match(lines[i], field, kExchangeLine));
    const ReceivedRecord &record = records[before + i];
    EXPECT_EQ(field[1].str(), record.channel);
    EXPECT_EQ(std::stoul(field[3].str()), record.program());
    EXPECT_EQ(std::stoul(field[4].str()), record.procedure());
    EXPECT_EQ(std::stoul(field[5].str()), record.xid());
    EXPECT_EQ(field[6].str(), "0");
    names.push_back(field[2].str());
  }
  // The link may also release the library's own link to the interface.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.front(), "create_link");
  EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
            (std::vector<std::string>{"device_write", "device_read"}));

  // A failed exchange is traced with its transport code.
  int32_t status = 0;
  EXPECT_EQ(lanrpc_readstb(s, lid, &status), LANRPC_E_TIMEOUT);
  const std::string failed = trace.lines().back();
  std::smatch field;
  ASSERT_TRUE(std::regex_match(failed, field, kExchangeLine)) << failed;
  EXPECT_EQ(field[2].str(), "device_readstb");
  EXPECT_EQ(field[6].str(), "transport code 2");

  // Cleared, the trace hears nothing more.
  ASSERT_EQ(lanrpc_set_trace(s, nullptr, nullptr), LANRPC_OK);
  const size_t traced = trace.size();
  ASSERT_EQ(lanrpc_link(s, 0, 0, 0, &lid), LANRPC_OK);
  EXPECT_EQ(trace.size(), traced);
}

struct Progress {
  std::vector<std::pair<int32_t, int32_t>> steps;
  static void LANRPC_CALL callback(void *context, int32_t done, int32_t total) {
    static_cast<Progress *>(context)->steps.emplace_back(done, total);
  }
};

// Every step a whole record further, the last one at the total.
void expectRisingToTotal(const Progress &progress, int32_t total) {
  ASSERT_FALSE(progress.steps.empty());
  int32_t previous = 0;
  for (const auto &[done, stepTotal] : progress.steps) {
    EXPECT_EQ(stepTotal, total);
    EXPECT_GT(done, previous);
    EXPECT_LE(done - previous, 1024);
    previous = done;
  }
  EXPECT_EQ(progress.steps.back().first, total);
}

TEST(SessionTrace, FlashProgressRisesToTheTotal) {
  WorkDir work;  // the working folder: the page list names files in it
  ASSERT_EQ(testsupport::runCommand({DEMO_FIRMWARE_PATH, work.path().string()}), 0);
  SessionUnit u;
  ASSERT_TRUE(u.ready());
  lanrpc_session *s = u.session();

  // 65,535 bytes and the checksum byte: 64 records of 1024 bytes.
  Progress image;
  const std::string blank = (work.path() / "M6295Blank.bin").string();
  ASSERT_EQ(lanrpc_flash_file(s, 1, blank.c_str(), Progress::callback, &image), LANRPC_OK);
  expectRisingToTotal(image, 65536);
  EXPECT_EQ(image.steps.size(), 64u);

  Progress pages;
  ASSERT_EQ(lanrpc_flash_pages(s, "index.html:config.html:confirm.html:reboot.html:404.html:501.html:ARX-Logo.gif:",
                               Progress::callback, &pages),
            LANRPC_OK);
  ASSERT_FALSE(pages.steps.empty());
  expectRisingToTotal(pages, pages.steps.back().second);

  // Without a callback nothing is reported to the earlier one.
  const size_t reported = image.steps.size();
  ASSERT_EQ(lanrpc_flash_file(s, 1, blank.c_str(), nullptr, nullptr), LANRPC_OK);
  EXPECT_EQ(image.steps.size(), reported);
}

TEST(SessionTrace, ServiceRequestWithoutAHandlerGoesToTheTraceNotToStdout) {
  SessionUnit u;
  ASSERT_TRUE(u.ready());
  lanrpc_session *s = u.session();
  Lines trace;
  ASSERT_EQ(lanrpc_set_trace(s, Lines::trace, &trace), LANRPC_OK);
  const int32_t first = u.link();
  const int32_t second = u.link();
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  Lines requests;
  ASSERT_EQ(lanrpc_srq_enable(s, first, "first", 5, Lines::request, &requests), LANRPC_OK);
  ASSERT_EQ(lanrpc_srq_enable(s, second, "second", 6, Lines::request, &requests), LANRPC_OK);
  ::kill(u.unit().pid(), SIGUSR1);
  ASSERT_TRUE(requests.waitFor(2));

  // Disabling the second link's requests takes the session's handler away;
  // the first link's requests still come.
  ASSERT_EQ(lanrpc_srq_enable(s, second, nullptr, 0, nullptr, nullptr), LANRPC_OK);
  // Checked once stdout is back: what the test prints meanwhile would be lost.
  bool traced = false;
  std::string printed;
  {
    srqtest::StdoutPipe out;
    ::kill(u.unit().pid(), SIGUSR1);
    traced = trace.waitForText("service request without a callback");
    printed = out.read("anything", 300ms);
  }
  EXPECT_TRUE(traced);
  EXPECT_EQ(printed, "") << "printed on stdout";
  EXPECT_TRUE(trace.waitForText("\"first\""));
  EXPECT_EQ(requests.size(), 2u) << "the old handler heard nothing more";
}

}  // namespace
