// The unit's error log: the codes of commands it could not carry out, oldest
// first, as an instrument keeps them (a bounded queue; when full, the
// newest entries are lost).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace unitsim {

// Error codes in the style of instrument command languages.
inline constexpr int32_t kErrorUndefinedHeader = -113;
inline constexpr int32_t kErrorSettingsConflict = -221; // e.g. calibration locked
inline constexpr int32_t kErrorDataOutOfRange = -222;
inline constexpr int32_t kErrorQueryInterrupted = -410;

class ErrorLog {
public:
    static constexpr size_t kCapacity = 32;

    void add(int32_t code)
    {
        if (entries_.size() < kCapacity)
            entries_.push_back(code);
    }
    // Takes the oldest entry out.
    std::optional<int32_t> take()
    {
        if (entries_.empty())
            return std::nullopt;
        const int32_t code = entries_.front();
        entries_.pop_front();
        return code;
    }
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    const std::deque<int32_t> &entries() const { return entries_; }

private:
    std::deque<int32_t> entries_;
};

} // namespace unitsim
