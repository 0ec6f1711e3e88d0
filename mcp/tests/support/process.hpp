#pragma once
// Runs a program of the build with a given environment and standard input,
// for the tests that drive the real `velk` executable and node.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velk::mcp::testing {

struct Ran {
  int status = -1;
  std::string out, err;
};

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `argv` with only the given variables changed (nullopt: unset).
inline Ran run(const std::vector<std::string>& argv,
               const std::map<std::string, std::optional<std::string>>& env,
               const std::string& input) {
  char dir_template[] = "/tmp/velk-mcp-test-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  EXPECT_NE(dir, nullptr);
  const std::filesystem::path d(dir);
  std::ofstream(d / "in", std::ios::binary) << input;
  std::string command = "env";
  for (const auto& [name, value] : env) {
    command += value ? " " + name + "=" + shell_quote(*value) : " -u " + name;
  }
  for (const auto& a : argv) command += " " + shell_quote(a);
  command += " <" + shell_quote((d / "in").string()) + " >" + shell_quote((d / "out").string()) +
             " 2>" + shell_quote((d / "err").string());
  const int raw = std::system(command.c_str());
  Ran ran{.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
          .out = read_file(d / "out"),
          .err = read_file(d / "err")};
  std::filesystem::remove_all(d);
  return ran;
}

inline std::string source_dir() { return VELK_TEST_SOURCE_DIR; }
inline std::string velk_program() { return VELK_TEST_PROGRAM; }

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  return lines;
}

}  // namespace velk::mcp::testing
