/*
 * Stores the unit's links in a map keyed by id. find returns a pointer into that map, which stays
 * valid until that link is erased, and dropConnection erases every link one core connection owns.
 */
#include "links.hpp"

#include <iterator>

namespace unitsim {

uint32_t LinkTable::create(std::string device, uint64_t connection)
{
    // Skips 0, which a wrapped counter reaches after 0xFFFFFFFF, and any id still held, so each
    // live link keeps a distinct nonzero id.
    while (nextId_ == 0 || links_.contains(nextId_))
        ++nextId_;
    const uint32_t id = nextId_++;
    links_.emplace(id, Link{id, std::move(device), connection});
    return id;
}

bool LinkTable::destroy(uint32_t id) { return links_.erase(id) != 0; }

const Link *LinkTable::find(uint32_t id) const
{
    auto it = links_.find(id);
    return it == links_.end() ? nullptr : &it->second;
}

void LinkTable::dropConnection(uint64_t connection)
{
    for (auto it = links_.begin(); it != links_.end();)
        it = it->second.connection == connection ? links_.erase(it) : std::next(it);
}

} // namespace unitsim
