// Links of the core program, the abort program, and how the unit copes with
// calls that are split, cut short or malformed.
#include "unit_exchange.hpp"

#include <thread>

namespace unitexchange {
namespace {

// Shares one increasing xid across all the calls of a test, so each reply can be matched to its
// call.
class Links : public UnitTest {
protected:
    Reply createLink(RawTcp &core, std::string_view device)
    {
        // A create-link call (version 1) on the given core connection; the reply's results hold
        // four words: error, link id, abort port and 1024.
        return exchange(core, call(++xid_, kCore, 1, kCreateLink, createLinkArgs(device)));
    }
    uint32_t xid_ = 0;
};

TEST_F(Links, DeviceNamesAcceptedAndRefused)
{
    struct Case {
        const char *ifname;
        const char *device;
        uint32_t error; // 0 linked, 3 device not accessible
    };
    // Cases are grouped by interface name, so the unit restarts only when ifname changes; under
    // inst0, for example, "inst0,30" links while "inst0,31" and "inst0," get error 3.
    const Case cases[] = {
        {"inst0", "inst0", 0},     {"inst0", "inst0,5", 0},    {"inst0", "inst0,5,3", 0},
        {"inst0", "inst0,30", 0},  {"inst0", "inst0,31", 3},   {"inst0", "inst0,", 3},
        {"inst0", "inst0,5,", 3},  {"inst0", "inst0,-1", 3},   {"inst0", "inst8", 0},
        {"inst0", "inst32", 3},    {"inst0", "inst", 3},       {"inst0", "gpib0", 0},
        {"inst0", "gpib00", 0},    {"inst0", "GPIB", 0},       {"inst0", "gpib0,5", 3},
        {"inst0", "scope", 3},     {"inst0", "", 3},           {"gpib0", "gpib0,5", 0},
        {"gpib0", "gpib0,5,3", 0}, {"gpib0", "inst0,5", 3},    {"hpib7", "hpib7", 0},
    };
    std::string running;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ifname) + " / '" + c.device + "'");
        if (running != c.ifname) {
            // Drops the running unit before one with the new --ifname is started.
            unit_.reset();
            ASSERT_TRUE(startUnit({"--ifname", c.ifname}));
            running = c.ifname;
        }
        RawTcp core;
        ASSERT_TRUE(core.connect(kHost, kCorePort));
        const Reply reply = createLink(core, c.device);
        ASSERT_EQ(reply.acceptStat, 0U);
        ASSERT_EQ(reply.results.size(), 16U);
        EXPECT_EQ(reply.result(0), c.error);
        // A link id is handed out exactly when the link succeeds, and 0 otherwise.
        EXPECT_EQ(reply.result(1) != 0, c.error == 0) << "link id " << reply.result(1);
        EXPECT_EQ(reply.result(2), kAbortPort);
        EXPECT_EQ(reply.result(3), 1024U);
    }
}

TEST_F(Links, IdsDestroyAndAbort)
{
    ASSERT_TRUE(startUnit());
    RawTcp core;
    RawTcp abort;
    ASSERT_TRUE(core.connect(kHost, kCorePort));
    ASSERT_TRUE(abort.connect(kHost, kAbortPort));
    const uint32_t first = createLink(core, "inst0").result(1);
    const uint32_t second = createLink(core, "inst0,5").result(1);
    // Link ids start at 0x100 and count up in creation order.
    EXPECT_EQ(first, 0x100U);
    EXPECT_EQ(second, 0x101U);

    struct Step {
        const char *what;
        uint32_t program, procedure, lid, error;
    };
    const Step steps[] = {
        {"abort a link", kAbort, kDeviceAbort, first, 0},
        {"abort an unknown id", kAbort, kDeviceAbort, 0x999, 4},
        {"destroy a link", kCore, kDestroyLink, first, 0},
        {"destroy it again", kCore, kDestroyLink, first, 4},
        {"abort the destroyed link", kAbort, kDeviceAbort, first, 4},
        {"the other link lives on", kAbort, kDeviceAbort, second, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // Abort calls travel on the abort connection, and destroy calls on the core connection
        // that created the link.
        RawTcp &channel = s.program == kAbort ? abort : core;
        const Reply reply = exchange(channel, call(++xid_, s.program, 1, s.procedure, words({s.lid})));
        EXPECT_EQ(reply.xid, xid_);
        // The whole reply is a single error word; 4 answers ids that are unknown or already
        // destroyed.
        EXPECT_EQ(reply.results, words({s.error}));
    }
}

TEST_F(Links, LinksEndWithTheirCoreConnection)
{
    ASSERT_TRUE(startUnit());
    RawTcp core;
    ASSERT_TRUE(core.connect(kHost, kCorePort));
    const uint32_t lid = createLink(core, "inst0").result(1);
    core.close();
    uint32_t error = 0;
    // The unit notices the closed core connection asynchronously, so abort is retried every 10 ms,
    // for about half a second at most, until it reports the link gone.
    for (int attempt = 0; attempt < 50 && error == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        error = exchangeOnce(kAbortPort, call(1, kAbort, 1, kDeviceAbort, words({lid}))).result(0);
    }
    EXPECT_EQ(error, 4U);
}

TEST_F(Links, InterfaceNameWrittenChangesTheAcceptedNames)
{
    ASSERT_TRUE(startUnit());
    // Configuration procedure 1 with selector word 1 writes the interface name; the links made
    // afterwards follow it without a restart.
    const Reply written = exchangeOnce(kConfigPort, call(1, kConfig, 1, 1, words({1}) + text("gpib3")));
    ASSERT_EQ(written.result(0), 0U);
    RawTcp core;
    ASSERT_TRUE(core.connect(kHost, kCorePort));
    EXPECT_EQ(createLink(core, "gpib3,9").result(0), 0U);
    EXPECT_EQ(createLink(core, "inst0,9").result(0), 3U);
}

TEST_F(Links, CallInSeveralFragmentsAndPieces)
{
    ASSERT_TRUE(startUnit());
    const Bytes message = callMessage(9, kCore, 1, kCreateLink, createLinkArgs("inst0,7"));
    // Three fragments; the last one alone carries bit 31.
    const Bytes split = words({12}) + Bytes(message.begin(), message.begin() + 12) + words({0}) +
                        words({0x80000000U | static_cast<uint32_t>(message.size() - 12)}) +
                        Bytes(message.begin() + 12, message.end());
    RawTcp core;
    ASSERT_TRUE(core.connect(kHost, kCorePort));
    // Five-byte writes are not word-aligned, so fragment headers and bodies arrive split across
    // reads; the 1 ms pause keeps the pieces apart.
    for (size_t i = 0; i < split.size(); i += 5) { // in small writes, too
        ASSERT_TRUE(core.send(Bytes(split.begin() + static_cast<std::ptrdiff_t>(i),
                                    split.begin() + static_cast<std::ptrdiff_t>(std::min(i + 5, split.size())))));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Bytes answer;
    ASSERT_EQ(core.readRecord(answer), ReadStatus::Ok);
    const Reply reply = parseReply(answer);
    EXPECT_EQ(reply.xid, 9U);
    EXPECT_EQ(reply.result(0), 0U);
    const auto log = unit().received("core");
    ASSERT_EQ(log.size(), 1U);
    // The received log keeps the whole record as one entry, fragment headers included, even though
    // it arrived in three fragments and many writes.
    EXPECT_EQ(log[0].bytes, split);
}

TEST_F(Links, MalformedInputLeavesTheUnitServing)
{
    struct Case {
        const char *what;
        Bytes bytes;
        bool answered;     // a reply comes back
        uint32_t replyStat; // of that reply
        uint32_t acceptStat;
        bool closes; // the unit closes the connection
    };
    // The header marks a last fragment of 70000 bytes, which is over the 64 KiB record limit, so
    // the unit closes instead of reading it.
    Bytes tooLong = words({0x80000000U | 70000U});
    tooLong.resize(4 + 70000, 0);
    // RPC version 3 is denied with reply status 1, while bad arguments are accepted with status 4;
    // a reply message and an overlong credential get no answer at all.
    const Case cases[] = {
        {"device name longer than the arguments", call(1, kCore, 1, kCreateLink, words({1, 0, 0, 500}) + text("x")),
         true, 0, 4, false},
        {"no arguments", call(2, kCore, 1, kCreateLink, {}), true, 0, 4, false},
        {"RPC version 3", record(words({3, 0, 3, kCore, 1, kCreateLink, 0, 0, 0, 0})), true, 1, 0, false},
        {"a reply instead of a call", record(words({4, 1, 0, 0, 0, 0})), false, 0, 0, false},
        {"credential longer than the record", record(words({5, 0, 2, kCore, 1, kCreateLink, 0, 9999})), false, 0,
         0, false},
        {"record over 64 KiB", tooLong, false, 0, 0, true},
    };
    ASSERT_TRUE(startUnit());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawTcp core;
        ASSERT_TRUE(core.connect(kHost, kCorePort));
        ASSERT_TRUE(core.send(c.bytes));
        Bytes answer;
        // Expected answers get 2 s to arrive; for silence, 300 ms without a record is enough.
        const ReadStatus status = core.readRecord(answer, c.answered ? 2000ms : 300ms);
        if (c.answered) {
            ASSERT_EQ(status, ReadStatus::Ok);
            // Offsets in the record without its mark: xid 0, message type 4, reply status 8,
            // verifier 12 and 16, which leaves the accept status at 20 when the verifier body is
            // empty.
            EXPECT_EQ(wordAt(answer, 8), c.replyStat);
            if (c.replyStat == 0) {
                EXPECT_EQ(wordAt(answer, 20), c.acceptStat);
            }
        } else if (c.closes) {
            // Closed with unread bytes on its side: an end or a reset.
            EXPECT_TRUE(status == ReadStatus::Closed || status == ReadStatus::Error);
        } else {
            EXPECT_EQ(status, ReadStatus::Timeout);
        }
        // The unit still serves, on a new connection and (unless it closed) this one.
        const Bytes probe = call(99, kCore, 1, kCreateLink, createLinkArgs("inst0"));
        // The probe goes over a fresh connection, so a connection the unit closed does not matter.
        EXPECT_EQ(exchangeOnce(kCorePort, probe).result(0), 0U);
    }
}

} // namespace
} // namespace unitexchange
