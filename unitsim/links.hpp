// The unit's links: one per create_link, each with its own id and the name
// of the device it was made for, owned by the core connection that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace unitsim {

struct Link {
    uint32_t id = 0;
    std::string device;
    uint64_t connection = 0;
};

class LinkTable {
public:
    uint32_t create(std::string device, uint64_t connection);
    bool destroy(uint32_t id);
    const Link *find(uint32_t id) const;
    // A core connection that closes takes its links with it.
    void dropConnection(uint64_t connection);
    size_t size() const { return links_.size(); }

private:
    std::map<uint32_t, Link> links_;
    uint32_t nextId_ = 0x100;
};

} // namespace unitsim
