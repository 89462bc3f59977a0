// Device locks of the core program: at most one link holds the lock of a
// device (by its name); a lock whose link is gone is free again.
#pragma once

#include "links.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace unitsim {

class DeviceLocks {
public:
    // The link that holds the lock of `device`, 0 when none does.
    uint32_t holder(const std::string &device, const LinkTable &links) const
    {
        auto it = holders_.find(device);
        return it != holders_.end() && links.find(it->second) != nullptr ? it->second : 0;
    }
    // Whether `lid` may use `device` now: no other live link holds it.
    bool usable(const Link &link, const LinkTable &links) const
    {
        const uint32_t by = holder(link.device, links);
        return by == 0 || by == link.id;
    }
    void take(const Link &link) { holders_[link.device] = link.id; }
    void release(const Link &link) { holders_.erase(link.device); }

private:
    std::map<std::string, uint32_t> holders_;
};

} // namespace unitsim
