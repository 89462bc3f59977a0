// The program's view of the lanrpc library: one method per export it calls,
// with the export's own name and arguments. LanrpcBinding reaches the real
// library; tests substitute a fake.
//
// Callers pass texts as single-byte, zero-terminated copies and reply
// buffers of their own, pre-filled with blanks (window/library_text.h).
#pragma once

#include <cstdint>

// The library's lanrpc_options, field for field.
struct LanrpcOptions {
    int32_t size = sizeof(LanrpcOptions);
    int32_t reply_timeout_ms = 0;     // 0: the library's
    int32_t connect_timeout_ms = 0;   // 0: the library's
    const char *bind_interface = nullptr; // null: any network port
};

class LanrpcApi {
public:
    virtual ~LanrpcApi() = default;

    // Links and the gateway connection
    virtual int32_t create_link(const char *host, int32_t primary, int32_t secondary, int32_t lockTimeout,
                                int32_t *linkId) = 0;
    virtual int32_t destroy_link(int32_t lid) = 0;
    virtual int32_t disconnectEth488() = 0;

    // Device operations and the gateway's bus
    virtual int32_t device_write(int32_t lid, int32_t flags, const char *text) = 0;
    virtual int32_t device_read(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar) = 0;
    virtual int32_t queryBusStatus(int32_t lid, int32_t selector, int32_t *value) = 0;

    // Configuration program
    virtual int32_t interface_name(int32_t direction, char *text) = 0;
    virtual int32_t mac_address(int32_t direction, char *text) = 0;
    virtual int32_t commit_config() = 0;
    virtual int32_t reboot() = 0;
    virtual int32_t flash_file(int32_t area, const char *path) = 0;
    virtual int32_t flash_webservice(const char *list) = 0;

    // Server discovery
    virtual int32_t findLanrpcServer(int32_t index, char *text) = 0;

    // The default connection's options: the network port its search, links
    // and channels are bound to.
    virtual int32_t lanrpc_set_default_options(const LanrpcOptions *options) = 0;
};
