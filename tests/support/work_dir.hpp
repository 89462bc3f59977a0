// A temporary folder that is the working directory while it lives (flash
// operations open their files relative to it), removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir &) = delete;
    WorkDir &operator=(const WorkDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Writes `bytes` into the file `name` of the folder; its full path.
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const;
    // The bytes of a file (empty if it cannot be read); `found` says whether it could.
    static std::vector<uint8_t> read(const std::filesystem::path &file, bool *found = nullptr);

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// `size` bytes that differ from position to position.
std::vector<uint8_t> patternBytes(size_t size, uint8_t seed = 1);

} // namespace testsupport
