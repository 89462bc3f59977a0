/*
 * Gives a test a fresh folder under /tmp as its working directory. The constructor creates it and
 * changes into it. The destructor returns to the previous directory and then removes the folder
 * and its contents. If the folder cannot be made, neither path is set and the destructor leaves
 * everything as it is.
 */
#include "work_dir.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace testsupport {

WorkDir::WorkDir()
{
    char pattern[] = "/tmp/lanrpc-work-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "cannot make a working folder";
        return;
    }
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

WorkDir::~WorkDir()
{
    std::error_code error;
    if (!previous_.empty())
        std::filesystem::current_path(previous_, error);
    if (!path_.empty())
        std::filesystem::remove_all(path_, error);
}

std::string WorkDir::write(const std::string &name, const std::vector<uint8_t> &bytes) const
{
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << file;
    return file.string();
}

std::vector<uint8_t> WorkDir::read(const std::filesystem::path &file, bool *found)
{
    std::ifstream in(file, std::ios::binary);
    if (found)
        *found = static_cast<bool>(in);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> patternBytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t &b : bytes) {
        // A linear congruential step. Bits 16 to 23 of the state become the byte, so one seed
        // always gives the same bytes.
        state = state * 1103515245U + 12345U;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

} // namespace testsupport
