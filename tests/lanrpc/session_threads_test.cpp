// Sessions and threads: two sessions used in parallel, one session shared
// by several threads, service-request handlers that call their own session,
// and sessions closed while a handler runs, from another thread and from
// the handler itself. Every wait is bounded.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session_support.hpp"

namespace {

using namespace sessiontest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits for `done` within `timeout`; a thread that does not get there is
// stuck for good (a deadlock): the test process ends at once rather than
// hang.
void joinWithin(std::thread &thread, const std::atomic<bool> &done, std::chrono::milliseconds timeout,
                const char *what) {
  const auto deadline = Clock::now() + timeout;
  while (!done.load() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  if (!done.load()) {
    std::fprintf(stderr, "%s did not end within %lld ms: deadlocked\n", what, static_cast<long long>(timeout.count()));
    std::fflush(stderr);
    std::abort();
  }
  thread.join();
}

// What one worker thread saw: how many results were right, and the first
// one that was not.
struct Tally {
  int right = 0;
  int wrong = 0;
  std::string firstWrong;
  Clock::time_point started;
  Clock::time_point ended;

  void check(bool ok, const std::string &what) {
    if (ok) {
      ++right;
      return;
    }
    if (wrong++ == 0) firstWrong = what;
  }
};

// One round of a worker: a query on the link, and now and then the
// settings, each checked against what this unit holds.
struct UnitExpectations {
  std::string idn;
  std::string host;
  uint32_t commTimeout;
};

void drive(lanrpc_session *s, const UnitExpectations &expected, int rounds, std::latch &start, Tally &tally) {
  int32_t lid = 0;
  int32_t code = lanrpc_link(s, 0, 0, 0, &lid);
  tally.check(code == LANRPC_OK, "link: " + std::to_string(code));
  start.arrive_and_wait();
  tally.started = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    const std::string reply = query(s, lid, "*IDN?", code);
    tally.check(code == LANRPC_OK && reply == expected.idn, "query: " + std::to_string(code) + " " + reply);
    if (round % 10 != 0) continue;
    uint32_t value = 0;
    code = lanrpc_get_setting(s, "comm_timeout", &value);
    tally.check(code == LANRPC_OK && value == expected.commTimeout,
                "comm_timeout: " + std::to_string(code) + " " + std::to_string(value));
    char text[33] = "";
    code = lanrpc_get_text(s, "hostname", text, sizeof text);
    tally.check(code == LANRPC_OK && expected.host == text, "hostname: " + std::to_string(code) + " " + text);
  }
  tally.ended = Clock::now();
}

// Two units, each in a namespace of its own: one on the sandbox's loopback,
// the other behind a veth pair, and a session to each.
class TwoUnits {
 public:
  explicit TwoUnits(std::vector<std::string> nearArgs = {}, std::vector<std::string> farArgs = {},
                    lanrpc_options nearOptions = optionsWith()) {
    if (!net_.ok()) return;
    testsupport::Netns &farSide = net_.addNamespace();
    if (!farSide.ok() || !net_.addVeth(net_.primary(), "10.91.0.1/24", farSide, "10.91.0.2/24")) return;
    nearArgs.insert(nearArgs.end(), {"--idn", "Near unit", "--hostname", "near-unit"});
    farArgs.insert(farArgs.end(), {"--listen", "10.91.0.2", "--idn", "Far unit", "--hostname", "far-unit"});
    nearUnit_ = std::make_unique<SimUnit>(nearArgs);
    farUnit_ = std::make_unique<SimUnit>(farArgs, &farSide);
    if (!nearUnit_->ready() || !farUnit_->ready()) return;
    int32_t code = 0;
    near_ = openSession("127.0.0.1", nearOptions, code);
    EXPECT_EQ(code, LANRPC_OK);
    far_ = openSession("10.91.0.2", optionsWith(), code);
    EXPECT_EQ(code, LANRPC_OK);
  }

  bool ready() const { return near_ && far_; }
  lanrpc_session *near() const { return near_.get(); }
  lanrpc_session *far() const { return far_.get(); }
  SimUnit &nearUnit() { return *nearUnit_; }
  SimUnit &farUnit() { return *farUnit_; }

 private:
  NetnsSandbox net_;
  std::unique_ptr<SimUnit> nearUnit_;
  std::unique_ptr<SimUnit> farUnit_;
  SessionPtr near_;
  SessionPtr far_;
};

TEST(SessionThreads, TwoSessionsToTwoUnitsRunInParallel) {
  TwoUnits units;
  ASSERT_TRUE(units.ready());
  ASSERT_EQ(lanrpc_set_setting(units.near(), "comm_timeout", 11), LANRPC_OK);
  ASSERT_EQ(lanrpc_set_setting(units.far(), "comm_timeout", 22), LANRPC_OK);
  constexpr int kRounds = 300;
  const UnitExpectations nearUnit{"Near unit", "near-unit", 11};
  const UnitExpectations farUnit{"Far unit", "far-unit", 22};
  std::latch start(2);
  Tally nearTally;
  Tally farTally;
  std::thread nearThread([&] { drive(units.near(), nearUnit, kRounds, start, nearTally); });
  std::thread farThread([&] { drive(units.far(), farUnit, kRounds, start, farTally); });
  nearThread.join();
  farThread.join();

  constexpr int kChecks = 1 + kRounds + 2 * (kRounds / 10);
  for (const Tally *tally : {&nearTally, &farTally}) {
    EXPECT_EQ(tally->right, kChecks);
    EXPECT_EQ(tally->wrong, 0) << tally->firstWrong;
  }
  EXPECT_TRUE(nearTally.started < farTally.ended && farTally.started < nearTally.ended) << "the two ran at once";
  // Each unit saw its own session's calls only.
  for (SimUnit *unit : {&units.nearUnit(), &units.farUnit()}) {
    size_t writes = 0;
    for (const ReceivedRecord &record : unit->received("core")) writes += record.procedure() == 11 ? 1 : 0;
    EXPECT_EQ(writes, static_cast<size_t>(kRounds));
  }
}

TEST(SessionThreads, ASessionWaitingForItsUnitHoldsUpNoOther) {
  // The near unit never answers the first identification call.
  TwoUnits units({"--fault", "silence:config:25:1"}, {}, optionsWith(1500));
  ASSERT_TRUE(units.ready());
  std::atomic<bool> waited{false};
  int32_t waitedCode = 0;
  std::thread waiting([&] {
    char text[128];
    waitedCode = lanrpc_idn(units.near(), text, sizeof text);
    waited = true;
  });
  // Until the near unit has the call, the waiting session is not waiting yet.
  const auto deadline = Clock::now() + 2s;
  auto hasCall = [&] {
    for (const ReceivedRecord &record : units.nearUnit().received("config"))
      if (record.procedure() == 25) return true;
    return false;
  };
  while (!hasCall() && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(hasCall());

  int32_t lid = 0;
  ASSERT_EQ(lanrpc_link(units.far(), 0, 0, 0, &lid), LANRPC_OK);
  int right = 0;
  for (int round = 0; round < 50; ++round) {
    int32_t code = 0;
    right += query(units.far(), lid, "*IDN?", code) == "Far unit" && code == LANRPC_OK ? 1 : 0;
  }
  EXPECT_EQ(right, 50);
  EXPECT_FALSE(waited.load()) << "the other session's 50 queries waited for the silent unit";
  joinWithin(waiting, waited, 5s, "the waiting call");
  EXPECT_EQ(waitedCode, LANRPC_E_TIMEOUT);
}

TEST(SessionThreads, OneSessionSharedByFourThreadsGivesEachItsOwnResults) {
  SessionUnit u({"--idn", "Shared unit", "--hostname", "shared-unit"});
  ASSERT_TRUE(u.ready());
  lanrpc_session *s = u.session();
  ASSERT_EQ(lanrpc_set_setting(s, "comm_timeout", 4321), LANRPC_OK);
  const int32_t lid = u.link();
  ASSERT_NE(lid, 0);
  const size_t before = u.unit().received().size();

  constexpr int kRounds = 250;
  std::latch start(4);
  Tally timeouts;
  Tally hosts;
  Tally queries;
  Tally identities;
  auto repeat = [&start](const std::function<void()> &round) {
    return std::thread([round, &start] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) round();
    });
  };
  std::vector<std::thread> threads;
  threads.push_back(repeat([&] {
    uint32_t value = 0;
    const int32_t code = lanrpc_get_setting(s, "comm_timeout", &value);
    timeouts.check(code == LANRPC_OK && value == 4321, std::to_string(code) + " " + std::to_string(value));
  }));
  threads.push_back(repeat([&] {
    char text[33] = "";
    const int32_t code = lanrpc_get_text(s, "hostname", text, sizeof text);
    hosts.check(code == LANRPC_OK && std::string(text) == "shared-unit", std::to_string(code) + " " + text);
  }));
  threads.push_back(repeat([&] {
    int32_t code = 0;
    const std::string reply = query(s, lid, "*IDN?", code);
    queries.check(code == LANRPC_OK && reply == "Shared unit", std::to_string(code) + " " + reply);
  }));
  threads.push_back(repeat([&] {
    char text[64] = "";
    const int32_t code = lanrpc_idn(s, text, sizeof text);
    identities.check(code == LANRPC_OK && std::string(text) == "Shared unit", std::to_string(code) + " " + text);
  }));
  for (std::thread &thread : threads) thread.join();

  for (const Tally *tally : {&timeouts, &hosts, &queries, &identities}) {
    EXPECT_EQ(tally->right, kRounds);
    EXPECT_EQ(tally->wrong, 0) << tally->firstWrong;
  }
  // Every call the unit received is whole and well-formed, and one call
  // followed another: each took the transaction id after the one before.
  const auto records = u.unit().received();
  std::map<std::pair<std::string, uint32_t>, int> calls;
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    expectWellFormed(records[i]);
    EXPECT_EQ(records[i].xid(), static_cast<uint32_t>(i)) << "transaction ids one after another";
    if (i >= before) ++calls[{records[i].channel, records[i].procedure()}];
  }
  const std::map<std::pair<std::string, uint32_t>, int> expected = {
      {{"config", 6}, kRounds}, {{"config", 7}, kRounds}, {{"config", 25}, kRounds},
      {{"core", 11}, kRounds},  {{"core", 12}, kRounds},
  };
  EXPECT_EQ(calls, expected);
}

// A handler that calls its own session: the status byte and a setting.
struct CallsBack {
  lanrpc_session *session = nullptr;
  int32_t lid = 0;
  Lines outcomes;

  static void LANRPC_CALL handler(void *context, const char *, int32_t) {
    auto *self = static_cast<CallsBack *>(context);
    int32_t status = -1;
    const int32_t stb = lanrpc_readstb(self->session, self->lid, &status);
    uint32_t eos = 0;
    const int32_t setting = lanrpc_get_setting(self->session, "eos_char", &eos);
    self->outcomes.add(std::to_string(stb) + " " + std::to_string(status & ~0x14) + " " + std::to_string(setting) +
                       " " + std::to_string(eos));
  }
};

TEST(SessionThreads, HandlerCallsItsOwnSessionWhileTheTestThreadUsesIt) {
  SessionUnit u({"--idn", "Busy unit"});
  ASSERT_TRUE(u.ready());
  CallsBack back;
  back.session = u.session();
  back.lid = u.link();
  ASSERT_NE(back.lid, 0);
  const int32_t queryLid = u.link();
  ASSERT_NE(queryLid, 0);
  ASSERT_EQ(lanrpc_srq_enable(u.session(), back.lid, "back", 4, CallsBack::handler, &back), LANRPC_OK);

  constexpr size_t kRequests = 5;
  int wrongQueries = 0;
  for (size_t request = 1; request <= kRequests; ++request) {
    ::kill(u.unit().pid(), SIGUSR1);
    // The test thread keeps the session busy till the handler got through.
    const auto deadline = Clock::now() + 5s;
    while (back.outcomes.size() < request && Clock::now() < deadline) {
      int32_t code = 0;
      wrongQueries += query(u.session(), queryLid, "*IDN?", code) == "Busy unit" && code == LANRPC_OK ? 0 : 1;
    }
    ASSERT_EQ(back.outcomes.size(), request) << "handler did not get through";
  }
  EXPECT_EQ(wrongQueries, 0);
  for (const std::string &outcome : back.outcomes.lines()) EXPECT_EQ(outcome, "0 0 0 10");
}

// A handler that waits until another thread has begun closing its session,
// then keeps calling the session until it is told the session is closing.
struct BlocksTheCloser {
  lanrpc_session *session = nullptr;
  int32_t lid = 0;
  std::latch entered{1};
  std::latch closerStarted{1};
  std::atomic<bool> returned{false};
  std::mutex mutex;
  std::vector<int32_t> codes;

  static void LANRPC_CALL handler(void *context, const char *, int32_t) {
    auto *self = static_cast<BlocksTheCloser *>(context);
    if (self->returned.load()) return;
    self->entered.count_down();
    self->closerStarted.wait();
    std::this_thread::sleep_for(50ms);
    const auto deadline = Clock::now() + 3s;
    int32_t code = LANRPC_OK;
    do {
      int32_t status = 0;
      code = lanrpc_readstb(self->session, self->lid, &status);
      std::lock_guard<std::mutex> lock(self->mutex);
      self->codes.push_back(code);
    } while (code == LANRPC_OK && Clock::now() < deadline);
    self->returned = true;
  }
};

TEST(SessionThreads, ClosedFromAnotherThreadWhileItsHandlerRuns) {
  NetnsSandbox net;
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  const size_t descriptors = openDescriptors();
  int32_t code = 0;
  SessionPtr owned = openSession("127.0.0.1", optionsWith(), code);
  ASSERT_EQ(code, LANRPC_OK);
  BlocksTheCloser blocker;
  blocker.session = owned.get();
  ASSERT_EQ(lanrpc_link(blocker.session, 0, 0, 0, &blocker.lid), LANRPC_OK);
  ASSERT_EQ(lanrpc_srq_enable(blocker.session, blocker.lid, "close", 5, BlocksTheCloser::handler, &blocker),
            LANRPC_OK);
  ::kill(unit.pid(), SIGUSR1);
  blocker.entered.wait();

  std::atomic<bool> closed{false};
  bool handlerReturnedFirst = false;
  std::thread closer([&, session = owned.release()] {
    blocker.closerStarted.count_down();
    lanrpc_close(session);
    handlerReturnedFirst = blocker.returned.load();
    closed = true;
  });
  joinWithin(closer, closed, 5s, "lanrpc_close");
  EXPECT_TRUE(handlerReturnedFirst) << "the close waited for the running handler";
  {
    std::lock_guard<std::mutex> lock(blocker.mutex);
    ASSERT_FALSE(blocker.codes.empty());
    EXPECT_EQ(blocker.codes.back(), LANRPC_E_CLOSING);
    for (size_t i = 0; i + 1 < blocker.codes.size(); ++i) EXPECT_EQ(blocker.codes[i], LANRPC_OK);
  }
  EXPECT_EQ(openDescriptors(), descriptors) << "every channel and the listener's socket closed";
}

// A call that waits for the session while another thread closes it: it is
// told the session is closing (or, if it got the session first, it is
// carried out), and nothing of the session is used once it is freed.
TEST(SessionThreads, CallWaitingForTheSessionWhileAnotherThreadClosesIt) {
  // The unit keeps the first identification call unanswered, so that the
  // session stays busy while the closer and the next caller line up.
  NetnsSandbox net;
  SimUnit unit({"--fault", "silence:config:25:1"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  int32_t code = 0;
  SessionPtr owned = openSession("127.0.0.1", optionsWith(800), code);
  ASSERT_EQ(code, LANRPC_OK);
  lanrpc_session *const s = owned.release();
  int32_t lid = 0;
  ASSERT_EQ(lanrpc_link(s, 0, 0, 0, &lid), LANRPC_OK);

  std::atomic<bool> busyDone{false};
  int32_t busyCode = 0;
  std::thread busy([&] {
    char text[128];
    busyCode = lanrpc_idn(s, text, sizeof text);
    busyDone = true;
  });
  const auto deadline = Clock::now() + 2s;
  auto unitHasCall = [&] {
    for (const ReceivedRecord &record : unit.received("config"))
      if (record.procedure() == 25) return true;
    return false;
  };
  while (!unitHasCall() && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(unitHasCall());

  std::atomic<bool> closed{false};
  std::thread closer([&] {
    lanrpc_close(s);
    closed = true;
  });
  std::this_thread::sleep_for(100ms);  // the closer waits for the session
  std::atomic<bool> waitedDone{false};
  int32_t waitedCode = 0;
  std::thread waiting([&] {
    int32_t status = 0;
    waitedCode = lanrpc_readstb(s, lid, &status);
    waitedDone = true;
  });
  joinWithin(busy, busyDone, 5s, "the busy call");
  joinWithin(closer, closed, 5s, "lanrpc_close");
  joinWithin(waiting, waitedDone, 5s, "the waiting call");
  EXPECT_EQ(busyCode, LANRPC_E_TIMEOUT);
  EXPECT_TRUE(waitedCode == LANRPC_E_CLOSING || waitedCode == LANRPC_OK) << waitedCode;
}

// A handler that closes its own session.
struct ClosesItself {
  lanrpc_session *session = nullptr;
  int32_t lid = 0;
  int32_t before = -100;
  std::atomic<bool> closed{false};

  static void LANRPC_CALL handler(void *context, const char *, int32_t) {
    auto *self = static_cast<ClosesItself *>(context);
    if (self->closed.load()) return;
    int32_t status = 0;
    self->before = lanrpc_readstb(self->session, self->lid, &status);
    lanrpc_close(self->session);
    self->closed = true;
  }
};

TEST(SessionThreads, ClosedFromItsOwnHandler) {
  NetnsSandbox net;
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  const size_t descriptors = openDescriptors();
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    int32_t code = 0;
    SessionPtr owned = openSession("127.0.0.1", optionsWith(), code);
    ASSERT_EQ(code, LANRPC_OK);
    ClosesItself closer;
    closer.session = owned.get();
    ASSERT_EQ(lanrpc_link(closer.session, 0, 0, 0, &closer.lid), LANRPC_OK);
    ASSERT_EQ(lanrpc_srq_enable(closer.session, closer.lid, "self", 4, ClosesItself::handler, &closer), LANRPC_OK);
    owned.release();  // the handler closes it
    ::kill(unit.pid(), SIGUSR1);
    const auto deadline = Clock::now() + 5s;
    while (!closer.closed.load() && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(closer.closed.load()) << "the handler's close did not return";
    EXPECT_EQ(closer.before, LANRPC_OK);
    // The listener closes its socket and ends once the handler returned.
    while (openDescriptors() != descriptors && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(openDescriptors(), descriptors) << "every channel and the listener's socket closed";
  }
  // The unit serves a new session as before.
  int32_t code = 0;
  SessionPtr again = openSession("127.0.0.1", optionsWith(), code);
  ASSERT_EQ(code, LANRPC_OK);
  int32_t lid = 0;
  ASSERT_EQ(lanrpc_link(again.get(), 0, 0, 0, &lid), LANRPC_OK);
  EXPECT_EQ(query(again.get(), lid, "*IDN?", code), kDefaultIdn);
  EXPECT_EQ(code, LANRPC_OK);
}

}  // namespace
