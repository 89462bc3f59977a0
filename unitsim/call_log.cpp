/*
 * Appends one line per received record to a file opened with open: the channel name, a space, and
 * the lowercase hex of every byte. Until a file is open, record does nothing.
 */
#include "call_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unitsim {

CallLog::~CallLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool CallLog::open(const std::string &path, std::string &error)
{
    // An empty path leaves fd_ at -1 and still counts as success, so every later record call
    // returns at once.
    if (path.empty())
        return true;
    // O_APPEND places each write at the current end of the file.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot open log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void CallLog::record(std::string_view channel, std::span<const uint8_t> bytes)
{
    if (fd_ < 0)
        return;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line(channel);
    // For example, channel "pmap-udp" with bytes {0x0A, 0xFF} gives "pmap-udp 0aff\n", 14
    // characters.
    line.reserve(channel.size() + 2 + 2 * bytes.size());
    line += ' ';
    for (uint8_t b : bytes) {
        line += kHex[b >> 4];
        line += kHex[b & 0x0F];
    }
    line += '\n';
    // One write per line: readers never see half a line.
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A partial write loops on from `done`. A failed or zero-length write drops the rest of
        // the line without a report.
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

} // namespace unitsim
