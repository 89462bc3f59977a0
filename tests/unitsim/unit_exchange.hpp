// Hand-built call records and a fixture for talking to the simulated unit
// with plain sockets, inside a namespace of the test's own.
#pragma once

#include "netns.hpp"
#include "raw_socket.hpp"
#include "sim_unit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace unitexchange {

using Bytes = std::vector<uint8_t>;
using namespace testsupport;

inline constexpr uint32_t kPortmap = 100000;
inline constexpr uint32_t kCore = 395183;
inline constexpr uint32_t kAbort = 395184;
inline constexpr uint32_t kConfig = 1515151515;
inline constexpr uint32_t kGetPort = 3;
inline constexpr uint32_t kCreateLink = 10;
inline constexpr uint32_t kDestroyLink = 23;
inline constexpr uint32_t kDeviceAbort = 1;
inline constexpr uint16_t kPortmapPort = 111;
inline constexpr uint16_t kCorePort = 1024;
inline constexpr uint16_t kAbortPort = 1025;
inline constexpr uint16_t kConfigPort = 5556;
inline const std::string kHost = "127.0.0.1";

inline void put(Bytes &bytes, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
}

inline Bytes words(std::initializer_list<uint32_t> list)
{
    Bytes bytes;
    for (uint32_t word : list)
        put(bytes, word);
    return bytes;
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An XDR string: length word, bytes, zeros to a multiple of four.
inline Bytes text(std::string_view s)
{
    Bytes bytes = words({static_cast<uint32_t>(s.size())});
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
    return bytes;
}

// A call message (no record mark) with AUTH_NULL credentials.
inline Bytes callMessage(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure, const Bytes &args)
{
    return words({xid, 0, 2, program, version, procedure, 0, 0, 0, 0}) + args;
}

inline Bytes record(const Bytes &message)
{
    return words({0x80000000U | static_cast<uint32_t>(message.size())}) + message;
}

inline Bytes call(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure, const Bytes &args)
{
    return record(callMessage(xid, program, version, procedure, args));
}

inline Bytes getPortArgs(uint32_t program, uint32_t version, uint32_t protocol = 6)
{
    return words({program, version, protocol, 0});
}

inline Bytes createLinkArgs(std::string_view device, uint32_t lockTimeout = 0)
{
    return words({1, lockTimeout != 0 ? 1U : 0U, lockTimeout}) + text(device);
}

// The fields of a reply message.
struct Reply {
    uint32_t xid = 0;
    uint32_t type = 0;
    uint32_t replyStat = 0;
    uint32_t acceptStat = 0;
    Bytes results;
    size_t size = 0;

    uint32_t result(size_t index) const { return wordAt(results, 4 * index); }
};

inline Reply parseReply(const Bytes &message)
{
    Reply reply;
    reply.size = message.size();
    if (message.size() < 24) {
        ADD_FAILURE() << "reply of " << message.size() << " bytes";
        return reply;
    }
    reply.xid = wordAt(message, 0);
    reply.type = wordAt(message, 4);
    reply.replyStat = wordAt(message, 8);
    reply.acceptStat = wordAt(message, 20);
    reply.results.assign(message.begin() + 24, message.end());
    return reply;
}

// One unit in the test's own namespace, and connections to it.
class UnitTest : public ::testing::Test {
protected:
    // Starts the unit; false (and a failure) if it did not come up.
    bool startUnit(std::vector<std::string> args = {})
    {
        if (!net_.ok())
            return false;
        unit_ = std::make_unique<SimUnit>(std::move(args));
        return unit_->ready();
    }

    SimUnit &unit() { return *unit_; }

    // Sends `bytes` on `connection` and reads one reply record.
    static Reply exchange(RawTcp &connection, const Bytes &bytes)
    {
        Bytes message;
        EXPECT_TRUE(connection.send(bytes));
        const ReadStatus status = connection.readRecord(message);
        EXPECT_EQ(status, ReadStatus::Ok);
        return status == ReadStatus::Ok ? parseReply(message) : Reply{};
    }

    // A fresh connection to `port`, one call, its reply.
    static Reply exchangeOnce(uint16_t port, const Bytes &bytes)
    {
        RawTcp connection;
        EXPECT_TRUE(connection.connect(kHost, port));
        return exchange(connection, bytes);
    }

    NetnsSandbox net_;
    std::unique_ptr<SimUnit> unit_;
};

} // namespace unitexchange
