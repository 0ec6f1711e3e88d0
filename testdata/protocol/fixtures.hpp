#pragma once
// The protocol texts that the application's and the engine's tests share.
//
// Each file `<group>/<type>.jsonl` under testdata/protocol holds the forms of
// one command or message, one JSON text per line, exactly as its writer
// produces it. The writer's own tests compare against these lines byte for
// byte and the other side's tests read every line with their decoder, so a
// change to either side that breaks the other shows up in a test. Header
// only: both test programs include it and neither links the other's library.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velk::testdata {

// The source tree, found through VELK_SOURCE_DIR, which ctest sets for every
// test; a run without it fails with a sentence.
inline std::filesystem::path source_dir() {
  const char* source = std::getenv("VELK_SOURCE_DIR");
  if (source == nullptr || *source == '\0')
    throw std::runtime_error(
        "VELK_SOURCE_DIR is not set; run the tests through ctest or set it to the source "
        "folder.");
  return std::filesystem::path(source);
}

// The whole text of a file of the source tree, by its path from the top.
inline std::string source_file(std::string_view relative) {
  const std::filesystem::path path = source_dir() / relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("The file " + path.string() + " cannot be read.");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// testdata/protocol of the source tree.
inline std::filesystem::path protocol_dir() {
  std::filesystem::path dir = source_dir() / "testdata" / "protocol";
  if (!std::filesystem::is_directory(dir))
    throw std::runtime_error("The folder " + dir.string() + " does not exist.");
  return dir;
}

// Every form of one type, in file order. A missing or empty file is an error:
// a type without forms would check nothing.
inline std::vector<std::string> forms(std::string_view group, std::string_view type) {
  const auto path = protocol_dir() / group / (std::string(type) + ".jsonl");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("The fixture " + path.string() + " cannot be read.");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty())
      throw std::runtime_error("The fixture " + path.string() + " has an empty line.");
    lines.push_back(std::move(line));
  }
  if (lines.empty()) throw std::runtime_error("The fixture " + path.string() + " is empty.");
  return lines;
}

// Form `n` (from 0) of one type.
inline std::string form(std::string_view group, std::string_view type, std::size_t n) {
  auto all = forms(group, type);
  if (n >= all.size())
    throw std::runtime_error("The fixture " + std::string(group) + "/" + std::string(type) +
                             ".jsonl has no form " + std::to_string(n) + ".");
  return std::move(all[n]);
}

// The types of one group, in byte order of their names.
inline std::vector<std::string> types(std::string_view group) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(protocol_dir() / group))
    if (entry.path().extension() == ".jsonl") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One enumeration of the wire: its name on the engine's side and its wire
// names in enumerator order.
struct WireEnum {
  std::string name;
  std::vector<std::string> names;
};

// Every enumeration both sides share, from enums.txt: one line each, the
// enumeration's name and then its wire names, separated by single spaces.
inline std::vector<WireEnum> wire_enums() {
  const auto path = protocol_dir() / "enums.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("The fixture " + path.string() + " cannot be read.");
  std::vector<WireEnum> all;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= line.size()) {
      const std::size_t space = std::min(line.find(' ', start), line.size());
      words.push_back(line.substr(start, space - start));
      start = space + 1;
    }
    if (words.size() < 2 || std::ranges::any_of(words, [](const auto& w) { return w.empty(); }))
      throw std::runtime_error("The fixture " + path.string() + " has a bad line: " + line);
    all.push_back({words.front(), {words.begin() + 1, words.end()}});
  }
  if (all.empty()) throw std::runtime_error("The fixture " + path.string() + " is empty.");
  return all;
}

}  // namespace velk::testdata
