/*
 * Finds and opens liblanrpc from a list of candidate paths, binds each export by name on its first
 * call and caches its address. Every LanrpcApi method forwards through invoke, which returns
 * unbound when resolve fails. load keeps the library handle and the address where its file is
 * mapped. resolve uses that address to turn away symbols that dlsym finds in the library's
 * dependencies. lastError_ holds the text of the most recent failure.
 */
#include "link/lanrpc_binding.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>

namespace {

// The address at which the object holding `address` is mapped.
void *objectBase(const void *address)
{
    Dl_info info{};
    // dladdr returns 0 for an address inside no loaded object, and this then gives nullptr.
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::vector<std::string> defaultCandidates()
{
    std::vector<std::string> paths;
    std::error_code error;
    // When the link cannot be read, the candidates next to the program are skipped and only the
    // loader name and the build path remain.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path folder = program.parent_path();
        paths.push_back((folder / "liblanrpc.so.0").string());
        paths.push_back((folder / "liblanrpc.so").string());
        paths.push_back((folder / ".." / "lib" / "liblanrpc.so.0").string());
#ifdef LANRPC_INSTALLED_FOLDER
        paths.push_back((folder / LANRPC_INSTALLED_FOLDER / "liblanrpc.so.0").string());
#endif
    }
    // The system's loader: an installed package's library.
    paths.emplace_back("liblanrpc.so.0");
#ifdef LANRPC_BUILT_LIBRARY
    paths.emplace_back(LANRPC_BUILT_LIBRARY);
#endif
    return paths;
}

} // namespace

LanrpcBinding::LanrpcBinding() : candidates_(defaultCandidates()) {}

LanrpcBinding::LanrpcBinding(std::vector<std::string> candidates) : candidates_(std::move(candidates)) {}

LanrpcBinding::~LanrpcBinding()
{
    if (library_)
        dlclose(library_);
}

bool LanrpcBinding::load()
{
    if (library_)
        return true;
    // Set before the loop so that an empty candidate list, or one whose files all fail to exist,
    // still leaves a reason.
    lastError_ = "liblanrpc not found";
    for (const std::string &path : candidates_) {
        // A bare name is the system loader's to find.
        if (path.find('/') != std::string::npos && !std::filesystem::exists(path))
            continue;
        // Local binding: the library's names (reboot among them) stay out of
        // the program's global symbol scope.
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        link_map *map = nullptr;
        // The handle is opaque, so the mapping address is taken from the library's own dynamic
        // section (l_ld) in its link map.
        if (library_ && dlinfo(library_, RTLD_DI_LINKMAP, &map) == 0 && map)
            libraryBase_ = objectBase(map->l_ld);
        if (libraryBase_) {
            loadedPath_ = path;
            lastError_.clear();
            return true;
        }
        // The library was opened but its base is unknown, so resolve could not tell its exports
        // from a dependency's. It is closed, and the next candidate is tried.
        if (library_) {
            dlclose(library_);
            library_ = nullptr;
            lastError_ = path + ": cannot be located in memory";
            continue;
        }
        const char *reason = dlerror();
        // Only the last candidate's failure survives the loop.
        lastError_ = reason ? reason : path + ": cannot be loaded";
    }
    return false;
}

void *LanrpcBinding::resolve(const char *name)
{
    // A cached address is returned without loading or calling dlsym again.
    if (const auto found = exports_.find(name); found != exports_.end())
        return found->second;
    if (!load())
        return nullptr;
    // Clears any pending error so that the dlerror after dlsym reports only this look-up.
    dlerror();
    void *address = dlsym(library_, name);
    if (!address) {
        const char *reason = dlerror();
        lastError_ = reason ? reason : std::string(name) + ": not exported";
        return nullptr;
    }
    // dlsym also searches the libraries this one depends on.
    if (objectBase(address) != libraryBase_) {
        lastError_ = std::string(name) + ": not exported by " + loadedPath_;
        return nullptr;
    }
    // Only addresses inside the library itself are cached, so a failed name is looked up again on
    // every call.
    exports_.emplace(name, address);
    return address;
}

// invoke builds the function type it calls from the types of the arguments passed here. Each
// wrapper must therefore pass exactly the export's parameter types, as it does by forwarding its
// own parameters unchanged.
int32_t LanrpcBinding::create_link(const char *host, int32_t primary, int32_t secondary, int32_t lockTimeout,
                                   int32_t *linkId)
{
    return invoke("create_link", host, primary, secondary, lockTimeout, linkId);
}
int32_t LanrpcBinding::destroy_link(int32_t lid) { return invoke("destroy_link", lid); }
int32_t LanrpcBinding::disconnectEth488() { return invoke("disconnectEth488"); }
int32_t LanrpcBinding::device_write(int32_t lid, int32_t flags, const char *text)
{
    return invoke("device_write", lid, flags, text);
}
int32_t LanrpcBinding::device_read(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar)
{
    return invoke("device_read", lid, flags, buffer, count, termChar);
}
int32_t LanrpcBinding::queryBusStatus(int32_t lid, int32_t selector, int32_t *value)
{
    return invoke("queryBusStatus", lid, selector, value);
}
int32_t LanrpcBinding::interface_name(int32_t direction, char *text) { return invoke("interface_name", direction, text); }
int32_t LanrpcBinding::mac_address(int32_t direction, char *text) { return invoke("mac_address", direction, text); }
int32_t LanrpcBinding::commit_config() { return invoke("commit_config"); }
int32_t LanrpcBinding::reboot() { return invoke("reboot"); }
int32_t LanrpcBinding::flash_file(int32_t area, const char *path) { return invoke("flash_file", area, path); }
int32_t LanrpcBinding::flash_webservice(const char *list) { return invoke("flash_webservice", list); }
int32_t LanrpcBinding::findLanrpcServer(int32_t index, char *text) { return invoke("findLanrpcServer", index, text); }
int32_t LanrpcBinding::lanrpc_set_default_options(const LanrpcOptions *options)
{
    return invoke("lanrpc_set_default_options", options);
}
