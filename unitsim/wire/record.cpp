/*
 * Turns a TCP byte stream into whole records and builds marked records to send. Between calls,
 * feed keeps a partial mark, the bytes left in the current fragment and the record so far, so
 * reads may cut the stream anywhere.
 */
#include "wire/record.hpp"

#include "wire/xdr.hpp"

#include <algorithm>

namespace unitsim {

bool RecordAssembler::feed(std::span<const uint8_t> bytes, std::vector<Record> &out)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (!inFragment_) {
            // A mark split across reads is gathered in mark_ until all four bytes are there; until
            // then the loop stops early.
            const size_t take = std::min(bytes.size() - pos, size_t{4} - markFill_);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), take, mark_ + markFill_);
            markFill_ += take;
            pos += take;
            if (markFill_ < 4)
                break;
            markFill_ = 0;
            const uint32_t mark = loadBe32(mark_);
            fragmentLeft_ = mark & ~kLastFragment;
            lastFragment_ = (mark & kLastFragment) != 0;
            // The limit counts the marks and bodies of the record so far. With max_ 1000 and 990
            // bytes held, a mark announcing 7 more fails, since 990 + 4 + 7 = 1001.
            if (current_.raw.size() + 4 + fragmentLeft_ > max_)
                return false;
            current_.raw.insert(current_.raw.end(), mark_, mark_ + 4);
            inFragment_ = true;
        }
        const size_t take = std::min(bytes.size() - pos, fragmentLeft_);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(pos);
        current_.raw.insert(current_.raw.end(), first, first + static_cast<std::ptrdiff_t>(take));
        current_.message.insert(current_.message.end(), first, first + static_cast<std::ptrdiff_t>(take));
        fragmentLeft_ -= take;
        pos += take;
        // A zero-length fragment lands here right after its mark, so an empty last fragment still
        // completes the record.
        if (fragmentLeft_ == 0) {
            inFragment_ = false;
            if (lastFragment_) {
                out.push_back(std::move(current_));
                current_ = Record{};
            }
        }
    }
    return true;
}

std::vector<uint8_t> frameRecord(std::span<const uint8_t> message)
{
    std::vector<uint8_t> framed(4 + message.size());
    storeBe32(framed.data(), kLastFragment | static_cast<uint32_t>(message.size()));
    std::copy(message.begin(), message.end(), framed.begin() + 4);
    return framed;
}

std::vector<std::vector<uint8_t>> frameFragments(std::span<const uint8_t> message, size_t parts)
{
    // Parts is clamped to between 1 and the message size, and the last fragment takes the
    // remainder. 10 bytes in 3 parts gives 3, 3 and 4; an empty message gives one empty last
    // fragment.
    parts = std::max<size_t>(1, std::min(parts, message.size()));
    std::vector<std::vector<uint8_t>> fragments;
    size_t pos = 0;
    for (size_t i = 0; i < parts; ++i) {
        const size_t length = (i + 1 == parts) ? message.size() - pos : message.size() / parts;
        uint32_t mark = static_cast<uint32_t>(length);
        if (i + 1 == parts)
            mark |= kLastFragment;
        std::vector<uint8_t> fragment(4 + length);
        storeBe32(fragment.data(), mark);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(pos), length, fragment.begin() + 4);
        fragments.push_back(std::move(fragment));
        pos += length;
    }
    return fragments;
}

} // namespace unitsim
