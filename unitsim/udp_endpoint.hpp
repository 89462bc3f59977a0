// A UDP socket that answers each call datagram with a reply datagram.
#pragma once

#include "call_log.hpp"
#include "call_processor.hpp"

#include <string>

namespace unitsim {

class UdpEndpoint {
public:
    UdpEndpoint(int fd, std::string channel, CallProcessor &processor, CallLog &log)
        : fd_(fd), channel_(std::move(channel)), processor_(processor), log_(log)
    {
    }
    // Answers every datagram waiting on the socket.
    void onReadable();

private:
    int fd_;
    std::string channel_;
    CallProcessor &processor_;
    CallLog &log_;
};

} // namespace unitsim
