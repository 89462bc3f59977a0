// The log of every call record the unit receives: one line per record,
// "<channel> <lowercase hex of the whole record>", written at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace unitsim {

class CallLog {
public:
    CallLog() = default;
    ~CallLog();
    CallLog(const CallLog &) = delete;
    CallLog &operator=(const CallLog &) = delete;

    // Opens `path` for appending; an empty path logs nothing.
    bool open(const std::string &path, std::string &error);
    void record(std::string_view channel, std::span<const uint8_t> bytes);

private:
    int fd_ = -1;
};

} // namespace unitsim
