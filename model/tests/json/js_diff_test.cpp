// Differential test against JavaScript itself: node makes JSON texts from a
// fixed seed and says what JSON.stringify(JSON.parse(text)) gives for each (or
// that JSON.parse refuses it); our parse and write must agree byte for byte.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "velk/model/json/value.hpp"

namespace json = velk::model::json;

namespace {

std::filesystem::path generator_path() {
  if (const char* src = std::getenv("VELK_SOURCE_DIR")) {
    const auto p = std::filesystem::path(src) / "model/tests/json/js_diff/gen.js";
    if (std::filesystem::exists(p)) return p;
  }
  return std::filesystem::path(__FILE__).parent_path() / "js_diff/gen.js";
}

bool node_found() { return std::system("command -v node >/dev/null 2>&1") == 0; }

// Runs a command and gives its standard output, or nothing when it fails.
std::optional<std::string> run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Long texts are cut in failure messages.
std::string_view head(std::string_view s) { return s.substr(0, 400); }

struct Case {
  std::string_view input;
  bool accepted;
  std::string_view output;
};

// Splits node's answer into cases; false when it is malformed.
bool split_cases(std::string_view all, std::vector<Case>& cases) {
  while (!all.empty()) {
    const std::size_t nl = all.find('\n');
    if (nl == std::string_view::npos) return false;
    std::size_t in_len = 0, out_len = 0;
    int ok = 0;
    const std::string header(all.substr(0, nl));
    if (std::sscanf(header.c_str(), "%zu %d %zu", &in_len, &ok, &out_len) != 3) return false;
    all.remove_prefix(nl + 1);
    if (all.size() < in_len + out_len) return false;
    cases.push_back({all.substr(0, in_len), ok == 1, all.substr(in_len, out_len)});
    all.remove_prefix(in_len + out_len);
  }
  return true;
}

}  // namespace

TEST(JsonAgainstJavaScript, ParseThenWriteMatchesJsonParseThenStringify) {
  ASSERT_TRUE(node_found())
      << "The program node is not installed; this test compares the JSON parser and writer with "
         "JavaScript's own and needs it (scripts/install-deps installs it).";
  const auto gen = generator_path();
  ASSERT_TRUE(std::filesystem::exists(gen)) << "Missing generator " << gen;

  for (const int seed : {1, 2, 3, 4}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    constexpr int kCount = 2500;
    const auto answer = run(fmt::format("node '{}' {} {}", gen.string(), seed, kCount));
    ASSERT_TRUE(answer.has_value()) << "node failed to run " << gen;
    std::vector<Case> cases;
    ASSERT_TRUE(split_cases(*answer, cases)) << "node's answer is malformed";
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(kCount));

    int accepted = 0, mismatches = 0;
    for (const auto& c : cases) {
      auto parsed = json::parse(c.input);
      if (c.accepted) ++accepted;
      if (c.accepted != parsed.has_value()) {
        if (++mismatches <= 10) {
          ADD_FAILURE() << "JavaScript " << (c.accepted ? "accepts" : "refuses")
                        << " but we do not:\n  input:  " << head(c.input)
                        << "\n  ours:   " << (parsed ? head(parsed->write()) : parsed.error());
        }
        continue;
      }
      if (!c.accepted) continue;
      const std::string ours = parsed->write();
      if (ours != c.output) {
        if (++mismatches <= 10) {
          ADD_FAILURE() << "Different text:\n  input:  " << head(c.input)
                        << "\n  theirs: " << head(c.output) << "\n  ours:   " << head(ours);
        }
        continue;
      }
      // Our own output reads back to the same text (the value may differ only
      // where an infinity became null).
      auto again = json::parse(ours);
      if (!again || again->write() != ours) {
        if (++mismatches <= 10) ADD_FAILURE() << "Our output does not read back: " << head(ours);
      }
    }
    EXPECT_EQ(mismatches, 0);
    // The generator must exercise both sides: mostly valid texts, some refused.
    EXPECT_GT(accepted, kCount / 2);
    EXPECT_LT(accepted, kCount);
  }
}

TEST(JsonAgainstJavaScript, StringOrderMatchesJavaScriptSort) {
  ASSERT_TRUE(node_found())
      << "The program node is not installed; this test compares our string order with "
         "JavaScript's own and needs it (scripts/install-deps installs it).";
  const auto answer = run(fmt::format("node '{}' sort 7 4000", generator_path().string()));
  ASSERT_TRUE(answer.has_value()) << "node failed to run " << generator_path();
  auto parsed = json::parse(*answer);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const auto& pair = *parsed->as_array();
  ASSERT_EQ(pair.size(), 2u);
  std::vector<json::Text> ours, theirs;
  for (const auto& s : *pair[0].as_array()) ours.push_back(*s.as_text());
  for (const auto& s : *pair[1].as_array()) theirs.push_back(*s.as_text());
  ASSERT_EQ(ours.size(), 4000u);
  std::stable_sort(ours.begin(), ours.end());
  EXPECT_TRUE(ours == theirs);

  // The same order on UTF-8, for the strings UTF-8 can hold (no lone
  // surrogates): js_cmp must agree without converting.
  const auto utf8_only = [](const std::vector<json::Text>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) {
      const std::string s = t.to_string_lossy();
      if (json::Text::from(s) == t) out.push_back(s);
    }
    return out;
  };
  std::vector<std::string> mine = utf8_only(theirs);
  const std::vector<std::string> want = mine;
  std::reverse(mine.begin(), mine.end());
  std::stable_sort(mine.begin(), mine.end(), [](const std::string& a, const std::string& b) {
    return json::js_cmp(a, b) < 0;
  });
  EXPECT_GT(want.size(), 1000u);
  EXPECT_TRUE(mine == want);
}
