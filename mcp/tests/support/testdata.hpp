#pragma once
// Files of the shared test data folder.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace velk::mcp::testing {

inline std::string testdata(std::string_view name) {
  const char* root = std::getenv("VELK_SOURCE_DIR");
  std::string path = std::string(root ? root : ".") + "/testdata/mcp/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace velk::mcp::testing
