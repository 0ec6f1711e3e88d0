#include "velk/model/sections/letters.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../testkit.hpp"

namespace velk::model {
namespace {

using namespace testkit;  // NOLINT
using sections::LetterKey;

Entity version(std::string_view id, std::string_view section, std::string_view name) {
  Version v;
  v.id = id::VersionId::make(id);
  v.section_id = id::SectionId::make(section);
  v.name = json::Text::from(name);
  v.order = Str::from("a0V.0000000000000000000000");
  return Entity{std::move(v)};
}

Entity section(std::string_view id, std::string_view name) {
  Section s;
  s.id = id::SectionId::make(id);
  s.name = json::Text::from(name);
  s.length = 8;
  return Entity{std::move(s)};
}

Author human(std::string_view user) { return Author{Author::Human{id::UserId::make(user)}}; }

// A change with the given counter that adds the entities.
Shared<Change> adding(std::uint64_t counter, const Author& author, std::vector<Entity> added) {
  Change c;
  Change::Edit edit;
  for (auto& e : added) edit.ops.push_back(Op{Op::Add{shared(std::move(e))}});
  c.body = std::move(edit);
  c.id = Str::from("0123456789abcdef-" + std::to_string(counter));
  c.author = author;
  return std::make_shared<const Change>(std::move(c));
}

TEST(LetterKey, ClassifiesNames) {
  struct Case {
    const char* name;
    LetterKey key;
  };
  const std::vector<Case> cases = {
      {"A", {0, 0, ""}},
      {"Z", {0, 25, ""}},
      {"27", {1, 27, ""}},
      {"26", {2, 0, "26"}},
      {"027", {2, 0, "027"}},
      {"+27", {2, 0, "+27"}},
      {"a", {2, 0, "a"}},
      {"AA", {2, 0, "AA"}},
      {"", {2, 0, ""}},
      {"+", {2, 0, "+"}},
      {"18446744073709551615", {1, 18446744073709551615ULL, ""}},
      {"18446744073709551616", {2, 0, "18446744073709551616"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sections::letter_key(json::Text::from(c.name)), c.key);
  }
}

TEST(LetterKey, UnpairedSurrogateReadsAsReplacement) {
  const char16_t units[] = {u'\xD800'};
  EXPECT_EQ(sections::letter_key(json::Text::from_units(std::u16string_view(units, 1))),
            (LetterKey{2, 0, "\xEF\xBF\xBD"}));
}

TEST(VersionsInLetterOrder, LettersThenNumbersThenOtherNames) {
  const auto versions =
      list({version("v1", "s", "Verse"), version("v2", "s", "28"), version("v3", "s", "B"),
            version("v4", "other", "A0"), version("v5", "s", "27"), version("v6", "s", "A")});
  std::vector<std::string> names;
  for (const auto* v : sections::versions_in_letter_order(versions, "s")) {
    names.push_back(v->name.to_string_lossy());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "27", "28", "Verse"}));
}

TEST(VersionsInLetterOrder, EqualNamesFollowTheId) {
  const auto versions = list({version("v9", "s", "A"), version("v1", "s", "A")});
  const auto sorted = sections::versions_in_letter_order(versions, "s");
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0]->id.view(), "v1");
  EXPECT_EQ(sorted[1]->id.view(), "v9");
}

TEST(FreeLetter, FirstNameNotTaken) {
  struct Case {
    const char* label;
    std::set<std::string> taken;
    std::string expected;
  };
  std::set<std::string> all_letters;
  for (char c = 'A'; c <= 'Z'; ++c) all_letters.insert(std::string(1, c));
  auto with_27 = all_letters;
  with_27.insert("27");
  auto gap_at_29 = with_27;
  gap_at_29.insert("28");
  gap_at_29.insert("30");
  const std::vector<Case> cases = {
      {"none taken", {}, "A"},
      {"A B D taken", {"A", "B", "D"}, "C"},
      {"all letters and 27 taken", with_27, "28"},
      {"gap at 29", gap_at_29, "29"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(
        sections::free_letter([&](std::string_view n) { return c.taken.contains(std::string(n)); }),
        c.expected);
  }
}

TEST(MadeAt, EarliestAddWinsAndRevertsAreSkipped) {
  Change revert;
  revert.body = Change::Revert{};
  revert.id = Str::from("0123456789abcdef-1");
  revert.author = human("r");
  const std::vector<Shared<Change>> history = {
      std::make_shared<const Change>(std::move(revert)),
      adding(3, human("first"), {section("s", "Verse"), version("v", "s", "A")}),
      adding(7, human("second"), {version("v", "s", "A"), version("w", "s", "B")}),
  };
  const auto made = sections::made_at(history);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made.at("s").clock, 3u);
  EXPECT_EQ(made.at("v").author, human("first"));
  EXPECT_EQ(made.at("v").change.view(), "0123456789abcdef-3");
  EXPECT_EQ(made.at("w").clock, 7u);
}

TEST(MadeAt, UnreadableCountersGiveClockZero) {
  struct Case {
    std::string id;
    std::uint64_t clock;
  };
  const std::vector<Case> cases = {
      {"0123456789abcdef-42", 42},
      {"0123456789abcdef-+42", 42},
      {"0123456789abcdef-", 0},
      {"0123456789abcdef-+", 0},
      {"0123456789abcdef-4x", 0},
      {"0123456789abcdef-99999999999999999999", 0},
      {"short", 0},
      {"0123456789abcdef\xC3\xA9"
       "5",
       0},  // 18th byte continues a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Change change;
    Change::Edit edit;
    edit.ops.push_back(Op{Op::Add{shared(version("v", "s", "A"))}});
    change.body = std::move(edit);
    change.id = Str::from(c.id);
    change.author = human("u");
    const std::vector<Shared<Change>> history = {std::make_shared<const Change>(std::move(change))};
    EXPECT_EQ(sections::made_at(history).at("v").clock, c.clock);
  }
}

struct Expected {
  std::optional<std::string> maker;
  std::string version;
  std::string section;
  std::string old_name;
  std::string new_name;
};

TEST(LetterFixes, WorkedCases) {
  struct Case {
    const char* label;
    Project project;
    std::vector<Shared<Change>> history;
    std::vector<Expected> fixes;
  };
  std::vector<Case> cases;
  {
    Project p;
    p.sections = list({section("s", "Verse")});
    p.versions = list({version("a", "s", "A"), version("b", "s", "B")});
    cases.push_back({"distinct names need no fix, whatever the history", p, {}, {}});
  }
  {
    Project p;
    p.sections = list({section("s", "Verse")});
    p.versions = list({version("a", "s", "A"), version("b", "s", "B"), version("late", "s", "C"),
                       version("early", "s", "C")});
    cases.push_back({"the later of two C gives way",
                     p,
                     {adding(5, human("u5"), {version("early", "s", "C")}),
                      adding(9, human("u9"), {version("late", "s", "C")})},
                     {{"u9", "late", "s", "C", "D"}}});
  }
  {
    Project p;
    p.sections = list({section("s", "Verse")});
    p.versions = list({version("v2", "s", "B"), version("v1", "s", "B")});
    cases.push_back({"unknown origin: the larger id gives way, no maker",
                     p,
                     {},
                     {{std::nullopt, "v2", "s", "B", "A"}}});
  }
  {
    Project p;
    p.sections = list({section("s", "Verse")});
    p.versions = list({version("x", "s", "A"), version("y", "s", "A"), version("z", "s", "A")});
    cases.push_back({"three A: two fixes in made order",
                     p,
                     {adding(1, human("u1"), {version("z", "s", "A")}),
                      adding(2, human("u2"), {version("x", "s", "A")}),
                      adding(3, human("u3"), {version("y", "s", "A")})},
                     {{"u2", "x", "s", "A", "B"}, {"u3", "y", "s", "A", "C"}}});
  }
  {
    Project p;
    p.sections = list({section("s2", "Verse"), section("s1", "Chorus")});
    p.versions = list({version("v1", "s2", "A"), version("v2", "s2", "A"), version("w1", "s1", "B"),
                       version("w2", "s1", "B"), version("w3", "s1", "A")});
    cases.push_back({"sections in name order; known makers before unknown",
                     p,
                     {adding(4, human("u4"), {version("w2", "s1", "B")})},
                     {{std::nullopt, "w1", "s1", "B", "C"}, {std::nullopt, "v2", "s2", "A", "B"}}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto fixes = sections::letter_fixes(c.project, c.history);
    ASSERT_EQ(fixes.size(), c.fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& e = c.fixes[i];
      if (e.maker) {
        ASSERT_TRUE(fixes[i].maker.has_value());
        EXPECT_EQ(*fixes[i].maker, human(*e.maker));
      } else {
        EXPECT_FALSE(fixes[i].maker.has_value());
      }
      EXPECT_EQ(fixes[i].version.view(), e.version);
      EXPECT_EQ(fixes[i].section.view(), e.section);
      EXPECT_TRUE(fixes[i].old_name.is(e.old_name));
      EXPECT_TRUE(fixes[i].new_name.is(e.new_name));
    }
  }
}

}  // namespace
}  // namespace velk::model
