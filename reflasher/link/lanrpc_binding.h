// The real library, loaded with dlopen when the first call needs it; each
// export is bound by name with dlsym on its first call and kept.
//
// The library is looked for next to the program (liblanrpc.so.0, then
// liblanrpc.so, then ../lib/ and the installed library folder beside the
// program's), then by the system's loader (an installed package), then where
// the build put it. When the library
// or an export cannot be found, the call returns -1 (nothing was done), the
// status the library itself gives for a failed precondition.
#pragma once

#include "link/lanrpc_api.h"

#include <map>
#include <string>
#include <vector>

class LanrpcBinding final : public LanrpcApi {
public:
    LanrpcBinding();
    // Looks only at `candidates`, in order (full paths; a bare file name is
    // left to the system's loader).
    explicit LanrpcBinding(std::vector<std::string> candidates);
    ~LanrpcBinding() override;
    LanrpcBinding(const LanrpcBinding &) = delete;
    LanrpcBinding &operator=(const LanrpcBinding &) = delete;

    static constexpr int32_t unbound = -1;

    // The file that was loaded (empty before the first call or when none
    // could be), and why the last load or look-up failed.
    const std::string &loadedPath() const { return loadedPath_; }
    const std::string &lastError() const { return lastError_; }

    // Whether the library itself exports `name` (loading it if needed). A
    // name that only a library it depends on defines does not count: the
    // C library's reboot must never stand in for the unit's.
    bool exports(const char *name) { return resolve(name) != nullptr; }

    int32_t create_link(const char *host, int32_t primary, int32_t secondary, int32_t lockTimeout,
                        int32_t *linkId) override;
    int32_t destroy_link(int32_t lid) override;
    int32_t disconnectEth488() override;
    int32_t device_write(int32_t lid, int32_t flags, const char *text) override;
    int32_t device_read(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar) override;
    int32_t queryBusStatus(int32_t lid, int32_t selector, int32_t *value) override;
    int32_t interface_name(int32_t direction, char *text) override;
    int32_t mac_address(int32_t direction, char *text) override;
    int32_t commit_config() override;
    int32_t reboot() override;
    int32_t flash_file(int32_t area, const char *path) override;
    int32_t flash_webservice(const char *list) override;
    int32_t findLanrpcServer(int32_t index, char *text) override;
    int32_t lanrpc_set_default_options(const LanrpcOptions *options) override;

private:
    void *resolve(const char *name);
    bool load();

    template <typename... Args>
    int32_t invoke(const char *name, Args... args)
    {
        using Export = int32_t (*)(Args...);
        void *address = resolve(name);
        return address ? reinterpret_cast<Export>(address)(args...) : unbound;
    }

    std::vector<std::string> candidates_;
    void *library_ = nullptr;
    void *libraryBase_ = nullptr; // where the library's file is mapped
    std::string loadedPath_;
    std::string lastError_;
    std::map<std::string, void *, std::less<>> exports_;
};
