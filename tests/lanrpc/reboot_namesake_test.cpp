// A program linked with the library gets the library's `reboot`, not the C
// library's function of the same name.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "lanrpc.h"

namespace {

TEST(RebootNamesake, ProgramsLinkedWithTheLibraryCallOurs) {
  // The definition the program's calls bind to, and the one `reboot` names here.
  for (void *address : {dlsym(RTLD_DEFAULT, "reboot"), reinterpret_cast<void *>(&reboot)}) {
    Dl_info info{};
    ASSERT_NE(dladdr(address, &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    ASSERT_NE(std::string(info.dli_fname).find("liblanrpc"), std::string::npos) << info.dli_fname;
  }
  // Ours: without a configuration channel it only reports 6.
  EXPECT_EQ(reboot(), 6);
}

}  // namespace
