// Exchange speed: the library's calls against a plain TCP client sending
// byte-identical call records to the same simulated unit, one at a time
// with blocking send/recv, which is what stop-and-wait reaches at best on
// this machine. Two workloads:
//
//  1. device_write("*IDN?") + device_read on a link to instrument 0 (the
//     unit's own command interpreter, which answers with its identity);
//  2. flash_file of a 327,679-byte image into area 100.
//
// The records the plain client sends are the library's own: a first unitsim
// started with --log records what the library sends for one link, one pair
// and one image, and the plain client replays those records (with its own
// xid and, for the pair, the link id it made with the same create_link
// record) to a second unitsim, the one both sides are timed against. Rounds
// alternate library and plain client; the client thread and unitsim share
// one CPU; the medians are reported with the ratio library / plain client.
//
// Runs in a network namespace of its own (unshare) and talks to 127.0.0.1
// there only, so it needs root; the namespace goes with the process.
#include "lanrpc.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr char kHost[] = "127.0.0.1";
constexpr uint16_t kCorePort = 1024;
constexpr uint16_t kConfigPort = 5556;
constexpr size_t kImageSize = 327679;
constexpr int32_t kFlashArea = 100;
constexpr char kQuery[] = "*IDN?";

constexpr int kRounds = 21;
constexpr int kPairsPerRound = 6000;
constexpr int kImagesPerRound = 16;
// No round starts after this; the medians are then of the rounds done.
constexpr auto kTimeBudget = std::chrono::seconds(45);
// Longest wait for one reply, on either side.
constexpr int kReplyTimeoutMs = 5000;

// Call records, mark included: xid, procedure, first argument.
constexpr size_t kXidOffset = 4;
constexpr size_t kProcedureOffset = 24;
constexpr size_t kFirstArgumentOffset = 44;
constexpr uint32_t kCreateLink = 10;
constexpr uint32_t kDeviceWrite = 11;
constexpr uint32_t kDeviceRead = 12;

uint32_t wordAt(const uint8_t *p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void putWordAt(uint8_t *p, uint32_t word)
{
    p[0] = static_cast<uint8_t>(word >> 24);
    p[1] = static_cast<uint8_t>(word >> 16);
    p[2] = static_cast<uint8_t>(word >> 8);
    p[3] = static_cast<uint8_t>(word);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Pins the calling thread, and so unitsim forked from it, to the last CPU
// it may use; that CPU, or -1.
int pinToOneCpu()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return ::sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
    }
    return -1;
}

// Starts unitsim with fixed core and configuration ports (and `extra`
// options) and waits for its "ready" line; its pid, or -1.
pid_t startUnit(const std::vector<std::string> &extra)
{
    std::vector<std::string> args{UNITSIM_PATH, "--core-port", std::to_string(kCorePort), "--config-port",
                                  std::to_string(kConfigPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execv(UNITSIM_PATH, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string seen;
    char buffer[64];
    pollfd pfd{out[0], POLLIN, 0};
    while (pid > 0 && seen.find("ready") == std::string::npos && ::poll(&pfd, 1, 5000) > 0) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (seen.find("ready") != std::string::npos)
        return pid;
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    return -1;
}

void stopUnit(pid_t pid)
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

// ---- What the library sends, from unitsim's call log ----------------------

struct LoggedRecord {
    std::string channel;
    Bytes bytes;
};

// The records logged after the first `seen` lines; `seen` moves past them.
// unitsim logs a record before it answers, so once a call has returned its
// records are in the file.
std::vector<LoggedRecord> loggedSince(const std::filesystem::path &log, size_t &seen)
{
    std::vector<LoggedRecord> records;
    std::ifstream in(log);
    std::string line;
    for (size_t number = 0; std::getline(in, line); ++number) {
        if (number < seen)
            continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        LoggedRecord record{line.substr(0, space), {}};
        for (size_t i = space + 1; i + 1 < line.size(); i += 2)
            record.bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        records.push_back(std::move(record));
        seen = number + 1;
    }
    return records;
}

bool isCall(const LoggedRecord &record, const char *channel, uint32_t procedure)
{
    return record.channel == channel && record.bytes.size() >= kFirstArgumentOffset + 4 &&
           wordAt(record.bytes.data() + kProcedureOffset) == procedure;
}

struct Scripts {
    Bytes createLink;         // the link to instrument 0
    Bytes write;              // device_write of the query
    Bytes read;               // device_read of its answer
    std::vector<Bytes> flash; // every record of one flash_file, in order
};

// The write ends its message, so the unit runs the query and the read has
// its answer; without the end flag the unit would keep gathering text and
// the read would find nothing.
bool libraryPair(int32_t lid)
{
    char answer[1100];
    int32_t count = sizeof answer;
    return device_write(lid, LANRPC_FLAG_END, kQuery) == 0 && device_read(lid, 0, answer, &count, 0) == 0 &&
           count > 0;
}

// Runs the library once through both workloads against a unitsim that logs
// every call record, and keeps what it sent.
bool captureScripts(const std::filesystem::path &image, const std::filesystem::path &log, Scripts &scripts)
{
    const pid_t unit = startUnit({"--log", log.string()});
    if (unit < 0) {
        std::fprintf(stderr, "exchange_bench: the logging unitsim did not start\n");
        return false;
    }
    bool ok = false;
    size_t seen = 0;
    int32_t lid = -1;
    do {
        // The first link also opens the connection, which may make a link
        // to the interface first: instrument 0's is the last one.
        if (create_link(kHost, 0, 0, 0, &lid) != 0) {
            std::fprintf(stderr, "exchange_bench: create_link failed\n");
            break;
        }
        for (const LoggedRecord &record : loggedSince(log, seen))
            if (isCall(record, "core", kCreateLink))
                scripts.createLink = record.bytes;

        // The second pair's records, so that nothing of the first exchange
        // counts.
        bool paired = libraryPair(lid);
        (void)loggedSince(log, seen);
        paired = paired && libraryPair(lid);
        const std::vector<LoggedRecord> pair = loggedSince(log, seen);
        if (!paired) {
            std::fprintf(stderr, "exchange_bench: device_write + device_read failed\n");
            break;
        }
        if (pair.size() != 2 || !isCall(pair[0], "core", kDeviceWrite) || !isCall(pair[1], "core", kDeviceRead) ||
            wordAt(pair[0].bytes.data() + kFirstArgumentOffset) != static_cast<uint32_t>(lid) ||
            wordAt(pair[1].bytes.data() + kFirstArgumentOffset) != static_cast<uint32_t>(lid)) {
            std::fprintf(stderr, "exchange_bench: a pair was not one device_write and one device_read record "
                                 "(%zu records)\n", pair.size());
            break;
        }
        scripts.write = pair[0].bytes;
        scripts.read = pair[1].bytes;

        if (flash_file(kFlashArea, image.c_str()) != 0) {
            std::fprintf(stderr, "exchange_bench: flash_file failed\n");
            break;
        }
        bool configOnly = true;
        for (LoggedRecord &record : loggedSince(log, seen)) {
            configOnly = configOnly && record.channel == "config";
            scripts.flash.push_back(std::move(record.bytes));
        }
        ok = !scripts.createLink.empty() && !scripts.flash.empty() && configOnly;
        if (!ok)
            std::fprintf(stderr, "exchange_bench: the log lacks the link, or flash_file's records are not all on "
                                 "the configuration channel\n");
    } while (false);
    disconnectEth488();
    stopUnit(unit);
    return ok;
}

// ---- The plain client -------------------------------------------------------

class PlainChannel {
public:
    ~PlainChannel()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool open(uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const timeval limit{kReplyTimeoutMs / 1000, 0};
        const int one = 1;
        // Whole records go out in one send each; no Nagle delay either way.
        return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
               ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 &&
               ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 &&
               ::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }

    // Sends `record` (mark included) under the next xid and reads the
    // whole reply; true for an accepted reply to that call.
    bool exchange(Bytes &record)
    {
        putWordAt(record.data() + kXidOffset, ++xid_);
        if (!sendAll(record.data(), record.size()))
            return false;
        // Whatever has arrived is taken in one receive (mark and body
        // together, as a reply usually comes); more only while incomplete.
        size_t have = 0;
        for (;;) {
            const ssize_t n = ::recv(fd_, in_ + have, sizeof in_ - have, 0);
            if (n <= 0)
                return false;
            have += static_cast<size_t>(n);
            if (joinFragments(have))
                break;
            if (have == sizeof in_)
                return false;
        }
        // xid, reply, accepted, verifier (2 words), success
        return length_ >= 24 && wordAt(reply_) == xid_ && wordAt(reply_ + 4) == 1 && wordAt(reply_ + 8) == 0 &&
               wordAt(reply_ + 20) == 0;
    }

    // The reply's result word `index`, 0 past its end.
    uint32_t result(size_t index) const
    {
        const size_t at = 24 + 4 * index;
        return at + 4 <= length_ ? wordAt(reply_ + at) : 0;
    }

private:
    bool sendAll(const uint8_t *from, size_t count)
    {
        for (size_t sent = 0; sent < count;) {
            const ssize_t n = ::send(fd_, from + sent, count - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Joins the fragments of the first `have` received bytes into reply_;
    // true once the last fragment is complete.
    bool joinFragments(size_t have)
    {
        length_ = 0;
        for (size_t at = 0;;) {
            if (at + 4 > have)
                return false;
            const uint32_t word = wordAt(in_ + at);
            const size_t fragment = word & 0x7FFFFFFFu;
            if (at + 4 + fragment > have || length_ + fragment > sizeof reply_)
                return false;
            std::memcpy(reply_ + length_, in_ + at + 4, fragment);
            length_ += fragment;
            at += 4 + fragment;
            if ((word & 0x80000000u) != 0)
                return true;
        }
    }

    int fd_ = -1;
    uint32_t xid_ = 0;
    size_t length_ = 0;
    uint8_t reply_[64 * 1024];
    uint8_t in_[64 * 1024];
};

bool plainPair(PlainChannel &core, Bytes &write, Bytes &read)
{
    // device_read results: error, reason, data length, data
    return core.exchange(write) && core.result(0) == 0 && core.exchange(read) && core.result(0) == 0 &&
           core.result(2) > 0;
}

bool plainImage(PlainChannel &config, std::vector<Bytes> &records)
{
    for (Bytes &record : records)
        if (!config.exchange(record) || config.result(0) != 0)
            return false;
    return true;
}

struct Figures {
    std::vector<double> library; // operations per second, one per round
    std::vector<double> plain;
    // Each round's library rate over its plain rate: neighbours in time,
    // so that a busy moment of the machine falls on both.
    std::vector<double> ratios() const
    {
        std::vector<double> out;
        for (size_t i = 0; i < library.size() && i < plain.size(); ++i)
            out.push_back(library[i] / plain[i]);
        return out;
    }
};

void printFigures(const char *unit, const Figures &figures)
{
    auto line = [unit](const char *who, const std::vector<double> &rates) {
        const auto [low, high] = std::minmax_element(rates.begin(), rates.end());
        std::printf("  %-16s %10.0f %s/s   (rounds: %.0f to %.0f)\n", who, median(rates), unit, *low, *high);
    };
    line("library", figures.library);
    line("plain ping-pong", figures.plain);
    const std::vector<double> ratios = figures.ratios();
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  %-16s %10.3f          (rounds: %.3f to %.3f)\n", "ratio", median(ratios), *low, *high);
}

int measure(const std::filesystem::path &image, Scripts &scripts, int cpu)
{
    const pid_t unit = startUnit({});
    if (unit < 0) {
        std::fprintf(stderr, "exchange_bench: unitsim did not start\n");
        return 1;
    }
    int status = 1;
    int32_t lid = -1;
    PlainChannel core;
    PlainChannel config;
    do {
        if (create_link(kHost, 0, 0, 0, &lid) != 0) {
            std::fprintf(stderr, "exchange_bench: create_link failed\n");
            break;
        }
        // The plain client's own link, made with the library's record.
        if (!core.open(kCorePort) || !config.open(kConfigPort) || !core.exchange(scripts.createLink) ||
            core.result(0) != 0) {
            std::fprintf(stderr, "exchange_bench: the plain client could not make its link\n");
            break;
        }
        putWordAt(scripts.write.data() + kFirstArgumentOffset, core.result(1));
        putWordAt(scripts.read.data() + kFirstArgumentOffset, core.result(1));

        // Warm-up of both sides.
        if (!libraryPair(lid) || !plainPair(core, scripts.write, scripts.read) ||
            flash_file(kFlashArea, image.c_str()) != 0 || !plainImage(config, scripts.flash)) {
            std::fprintf(stderr, "exchange_bench: a warm-up exchange failed\n");
            break;
        }

        Figures pairs;
        Figures records;
        const double imageRecords = static_cast<double>(scripts.flash.size());
        const auto deadline = Clock::now() + kTimeBudget;
        bool ok = true;
        for (int round = 0; round < kRounds && ok && Clock::now() < deadline; ++round) {
            auto start = Clock::now();
            for (int i = 0; i < kPairsPerRound && ok; ++i)
                ok = libraryPair(lid);
            pairs.library.push_back(kPairsPerRound / seconds(start));

            start = Clock::now();
            for (int i = 0; i < kPairsPerRound && ok; ++i)
                ok = plainPair(core, scripts.write, scripts.read);
            pairs.plain.push_back(kPairsPerRound / seconds(start));

            start = Clock::now();
            for (int i = 0; i < kImagesPerRound && ok; ++i)
                ok = flash_file(kFlashArea, image.c_str()) == 0;
            records.library.push_back(kImagesPerRound * imageRecords / seconds(start));

            start = Clock::now();
            for (int i = 0; i < kImagesPerRound && ok; ++i)
                ok = plainImage(config, scripts.flash);
            records.plain.push_back(kImagesPerRound * imageRecords / seconds(start));
        }
        if (!ok) {
            std::fprintf(stderr, "exchange_bench: a measured exchange failed\n");
            break;
        }

        std::printf("exchange_bench: client and unitsim on CPU %d, median of %zu rounds, library and plain "
                    "client alternating\n", cpu, pairs.library.size());
        std::printf("device_write(\"%s\") + device_read, %d pairs a round, records of %zu + %zu bytes:\n", kQuery,
                    kPairsPerRound, scripts.write.size(), scripts.read.size());
        printFigures("pairs", pairs);
        std::printf("flash_file of a %zu-byte image (area %d), %zu records an image, %d images a round:\n",
                    kImageSize, kFlashArea, scripts.flash.size(), kImagesPerRound);
        printFigures("records", records);
        std::printf("ratio library / plain ping-pong (median of the rounds' ratios): device_write + "
                    "device_read %.3f, flash_file %.3f (goal: 0.95 or more)\n",
                    median(pairs.ratios()), median(records.ratios()));
        status = 0;
    } while (false);
    disconnectEth488();
    stopUnit(unit);
    return status;
}

} // namespace

int main()
{
    if (::unshare(CLONE_NEWNET) != 0 || !loopbackUp()) {
        std::fprintf(stderr, "exchange_bench: needs root to run in a network namespace of its own\n");
        return 2;
    }
    const int cpu = pinToOneCpu();
    if (cpu < 0) {
        std::fprintf(stderr, "exchange_bench: cannot pin to one CPU\n");
        return 2;
    }
    setReplyTimeout(kReplyTimeoutMs);

    const std::string stem = "exchange-bench-" + std::to_string(::getpid());
    const std::filesystem::path image = std::filesystem::temp_directory_path() / (stem + ".bin");
    const std::filesystem::path log = std::filesystem::temp_directory_path() / (stem + ".log");
    {
        std::vector<char> bytes(kImageSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) >> 3);
        std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    Scripts scripts;
    const int status = captureScripts(image, log, scripts) ? measure(image, scripts, cpu) : 1;
    std::filesystem::remove(image);
    std::filesystem::remove(log);
    return status;
}
