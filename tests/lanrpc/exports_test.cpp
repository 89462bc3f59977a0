// The library's dynamic symbol table holds exactly the exports the public
// header declares: nothing missing, nothing leaked.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> declaredInHeader() {
  std::ifstream header(LANRPC_HEADER_PATH);
  std::stringstream text;
  text << header.rdbuf();
  const std::string source = text.str();
  std::set<std::string> names;
  const std::regex function(R"(LANRPC_API\s+[\w\s\*]+?LANRPC_CALL\s+(\w+)\s*\()");
  const std::regex variable(R"(LANRPC_API\s+extern\s+[\w\s\*]+?\s(\w+)\s*;)");
  for (const auto &pattern : {function, variable}) {
    for (auto it = std::sregex_iterator(source.begin(), source.end(), pattern); it != std::sregex_iterator(); ++it) {
      names.insert((*it)[1]);
    }
  }
  return names;
}

std::set<std::string> exportedByLibrary() {
  std::set<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + LANRPC_LIBRARY_PATH;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // The address sanitizer adds an ODR indicator beside every exported
    // variable; it is instrumentation, not part of the library's interface.
    if (fields >> address >> kind >> name && name.rfind("__odr_asan", 0) != 0) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, DynamicSymbolsAreExactlyTheHeaderDeclarations) {
  const auto declared = declaredInHeader();
  const auto exported = exportedByLibrary();
  ASSERT_FALSE(declared.empty());
  ASSERT_FALSE(exported.empty()) << "nm gave no symbols for " << LANRPC_LIBRARY_PATH;
  for (const auto &name : declared) EXPECT_TRUE(exported.count(name)) << "declared but not exported: " << name;
  for (const auto &name : exported) EXPECT_TRUE(declared.count(name)) << "exported but not declared: " << name;
}

}  // namespace
