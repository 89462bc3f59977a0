// Flash transfer speed: a 327,679-byte image sent with flash_file to the
// simulated unit on loopback, against a plain TCP ping-pong of the same
// messages (the same call sizes, 32-byte replies, one at a time), which is
// what stop-and-wait can reach at best on this machine. Prints records per
// second, the time of each and their ratio.
//
// Runs in a network namespace of its own (unshare), so it needs root; the
// namespace goes with the process.
#include "lanrpc.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageSize = 327679;
constexpr int kRounds = 31;
constexpr size_t kReplySize = 32;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

// Starts unitsim and waits for its "ready" line; its pid, or -1.
pid_t startUnit()
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl(UNITSIM_PATH, UNITSIM_PATH, static_cast<char *>(nullptr));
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
    return seen.find("ready") != std::string::npos ? pid : -1;
}

// The sizes of the messages one transfer of the image sends: a data record
// of 1096 bytes per full chunk, a shorter one for the last, and a 72-byte
// block-end record after each block.
std::vector<size_t> recordSizes()
{
    std::vector<size_t> sizes;
    const size_t stream = kImageSize + 1;
    size_t inBlock = 0;
    for (size_t position = 0; position < stream;) {
        const size_t chunk = std::min<size_t>(1024, stream - position);
        sizes.push_back(4 + 40 + ((chunk + 30) & ~size_t{3}));
        position += chunk;
        inBlock += chunk;
        if (inBlock == 65536 || position == stream) {
            sizes.push_back(72);
            inBlock = 0;
        }
    }
    return sizes;
}

bool readExact(int fd, uint8_t *into, size_t count)
{
    for (size_t got = 0; got < count;) {
        const ssize_t n = ::recv(fd, into + got, count - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const uint8_t *from, size_t count)
{
    for (size_t sent = 0; sent < count;) {
        const ssize_t n = ::send(fd, from + sent, count - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Seconds for `rounds` ping-pong runs of `sizes` over a fresh loopback TCP
// connection; negative on failure.
double pingPong(const std::vector<size_t> &sizes, int rounds)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return -1;
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        std::vector<uint8_t> call(2048);
        const std::vector<uint8_t> reply(kReplySize, 0);
        for (int r = 0; r < rounds; ++r)
            for (size_t size : sizes)
                if (!readExact(fd, call.data(), size) || !writeAll(fd, reply.data(), reply.size()))
                    break;
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    double seconds = -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0) {
        std::vector<uint8_t> call(2048, 0x5A);
        std::vector<uint8_t> reply(kReplySize);
        bool ok = true;
        const auto start = Clock::now();
        for (int r = 0; r < rounds && ok; ++r)
            for (size_t size : sizes)
                ok = ok && writeAll(fd, call.data(), size) && readExact(fd, reply.data(), reply.size());
        if (ok)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ::close(fd);
    server.join();
    ::close(listener);
    return seconds;
}

} // namespace

int main()
{
    if (::unshare(CLONE_NEWNET) != 0 || !loopbackUp()) {
        std::fprintf(stderr, "flash_transfer_bench: needs root to run in a network namespace of its own\n");
        return 2;
    }
    const std::filesystem::path image = std::filesystem::temp_directory_path() /
                                        ("flash-bench-" + std::to_string(::getpid()) + ".bin");
    {
        std::vector<char> bytes(kImageSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) >> 3);
        std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    const pid_t unit = startUnit();
    int status = 1;
    if (unit < 0 || initConfig("127.0.0.1") != 1) {
        std::fprintf(stderr, "flash_transfer_bench: the simulated unit did not start\n");
    } else if (flash_file(100, image.c_str()) != 0) { // warm-up
        std::fprintf(stderr, "flash_transfer_bench: the transfer failed\n");
    } else {
        // Runs alternate between the two, so that a busy moment of the
        // machine falls on both; the median of each is reported.
        const std::vector<size_t> sizes = recordSizes();
        pingPong(sizes, 1); // warm-up
        std::vector<double> flashRuns;
        std::vector<double> pingRuns;
        bool ok = true;
        for (int r = 0; r < kRounds && ok; ++r) {
            const auto start = Clock::now();
            ok = flash_file(100, image.c_str()) == 0;
            flashRuns.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            const double ping = pingPong(sizes, 1);
            ok = ok && ping > 0;
            pingRuns.push_back(ping);
        }
        if (ok) {
            const double flashSeconds = median(flashRuns);
            const double pingSeconds = median(pingRuns);
            const double records = static_cast<double>(sizes.size());
            std::printf("image of %zu bytes: %zu records (1096-byte data records, 72-byte block ends), median of %d runs\n",
                        kImageSize, sizes.size(), kRounds);
            std::printf("flash_file:        %8.2f ms  %10.0f records/s\n", flashSeconds * 1e3, records / flashSeconds);
            std::printf("TCP ping-pong:     %8.2f ms  %10.0f records/s\n", pingSeconds * 1e3, records / pingSeconds);
            std::printf("ratio flash_file / ping-pong: %.2f\n", flashSeconds / pingSeconds);
            status = 0;
        } else {
            std::fprintf(stderr, "flash_transfer_bench: a measured run failed\n");
        }
    }
    disconnectEth488();
    if (unit > 0) {
        ::kill(unit, SIGTERM);
        ::waitpid(unit, nullptr, 0);
    }
    std::filesystem::remove(image);
    return status;
}
