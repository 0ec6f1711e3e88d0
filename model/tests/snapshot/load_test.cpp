#include "velk/model/snapshot/load.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "velk/model/json/value.hpp"
#include "velk/model/snapshot/body.hpp"
#include "velk/model/snapshot/project_columns.hpp"

namespace velk::model::snapshot {
namespace {

constexpr std::string_view kPrefix = "The snapshot does not decode: ";

SnapshotValue value() {
  SnapshotValue v;
  v.project_id = base::Str::from("p");
  v.project.id = base::Str::from("p");
  v.vector.push_back(decode::VectorRow{base::Str::from("0000000000000001"), 3, "00000000000000aa"});
  v.held_cut_clips = {base::Str::from("c2"), base::Str::from("c1")};
  v.kept_clips = {base::Str::from("k")};
  return v;
}

// The body with one member replaced by a JSON text, or removed (nullopt).
std::string with_member(std::string_view name, std::optional<std::string_view> text) {
  auto parsed = json::parse(encode_snapshot(value()));
  auto& members = *parsed->as_object_mut();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (!it->first.is(name)) continue;
    if (text) {
      it->second = *json::parse(*text);
    } else {
      members.erase(it);
    }
    break;
  }
  return parsed->write();
}

TEST(SnapshotLoad, RefusesAProjectThatDeclaresMoreRowsThanItHolds) {
  // A body of a few hundred bytes whose project column asks for sixty
  // million device rows: refused before they are made.
  const std::string body = with_member("project", R"({"replicas":[],"root":{"t":"o","o":{"devices":
                    {"t":"l","l":{"n":{"c":60000000},"v":{"t":"z"}}}}}})");
  const auto r = read_body(body);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            std::string(kPrefix) + "A column declares more rows than the snapshot holds.");
}

TEST(SnapshotLoad, ReadsTheMembersOfAWrittenBody) {
  const std::string body = encode_snapshot(value());
  for (const std::string& text : {body, "\xEF\xBB\xBF" + body}) {
    auto r = read_body(text);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->model, 46);
    ASSERT_TRUE(r->targeted.has_value());
    EXPECT_TRUE(r->targeted->empty());
    EXPECT_EQ(r->held_clips,
              (std::vector<base::Str>{base::Str::from("c1"), base::Str::from("c2")}));
    EXPECT_EQ(r->kept_clips, std::vector<base::Str>{base::Str::from("k")});
    EXPECT_TRUE(r->project_id.is("p"));
    EXPECT_EQ(r->vector, value().vector);
    EXPECT_EQ(encode_project(r->project), encode_project(value().project));
    EXPECT_TRUE(same_project(text, r->project));
  }
}

TEST(SnapshotLoad, MissingOptionalSetsReadAsAbsentOrEmpty) {
  std::string body = with_member("targetedTurns", std::nullopt);
  auto r = read_body(body);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(r->targeted.has_value());
  auto parsed = json::parse(body);
  auto& members = *parsed->as_object_mut();
  std::erase_if(
      members, [](const auto& m) { return m.first.is("heldCutClips") || m.first.is("keptClips"); });
  r = read_body(parsed->write());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->held_clips.empty());
  EXPECT_TRUE(r->kept_clips.empty());
  // Duplicates merge into one.
  r = read_body(with_member("heldCutClips", R"(["b","a","b"])"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->held_clips, (std::vector<base::Str>{base::Str::from("a"), base::Str::from("b")}));
}

TEST(SnapshotLoad, ReadingFaultsCarryTheDecodePrefix) {
  struct Case {
    std::string body;
    std::string inner;
  };
  const std::vector<Case> cases = {
      {"\xff{}", "The snapshot is not UTF-8."},
      {"[1]", "Snapshot format undefined is not known."},
      {with_member("format", R"("1")"), "Snapshot format \"1\" is not known."},
      {with_member("format", std::nullopt), "Snapshot format undefined is not known."},
      {with_member("model", R"("46")"), "The snapshot has no model version."},
      {with_member("targetedTurns", "{}"), "The snapshot target turns are not an array."},
      {with_member("targetedTurns", R"(["x"])"), "The snapshot has an invalid target turn."},
      {with_member("heldCutClips", "1"), "The snapshot held cut clips are not an array."},
      {with_member("heldCutClips", R"([""])"), "The snapshot has an invalid held cut clip ID."},
      {with_member("heldCutClips", R"(["\ud800"])"),
       "The snapshot has an invalid held cut clip ID."},
      {with_member("keptClips", "null"), "The snapshot kept clips are not an array."},
      {with_member("keptClips", "[3]"), "The snapshot has an invalid kept clip ID."},
      {with_member("projectId", "1"), "The snapshot has no project ID."},
      {with_member("vector", std::nullopt), "The snapshot has no state vector."},
      {with_member("comments", "{}"), "The snapshot has no comments."},
      {with_member("comments", "[1]"), "A comment is not text."},
      {with_member("project", std::nullopt), "The snapshot has no project."},
      {with_member("project", "[]"), "The project has no replica table."},
      {with_member("project", R"({"replicas":[1]})"), "A replica is not text."},
      {with_member("project", R"({"replicas":[]})"), "The project has no root."},
      {with_member("comments", R"(["\ud800"])"),
       "A comment event holds a lone surrogate outside an escape."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner);
    auto r = read_body(c.body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), std::string(kPrefix) + c.inner);
  }
  // The parser's own sentence and the comment's JSON fault come through whole.
  auto bad = read_body("{");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with(kPrefix));
  bad = read_body(with_member("comments", R"(["{"])"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with(std::string(kPrefix) + "The text is not JSON: "))
      << bad.error();
}

TEST(SnapshotLoad, SameProjectNeedsTheProjectLastAndNothingAfterIt) {
  const SnapshotValue v = value();
  const std::string body = encode_snapshot(v);
  EXPECT_TRUE(same_project(body, v.project));
  EXPECT_FALSE(same_project(body + " ", v.project));
  std::string trailing = body;
  trailing.insert(trailing.size() - 1, R"(,"x":1)");
  EXPECT_FALSE(same_project(trailing, v.project));
  schema::Project other = v.project;
  other.id = base::Str::from("q");
  EXPECT_FALSE(same_project(body, other));
  EXPECT_FALSE(same_project("{}", v.project));
}

}  // namespace
}  // namespace velk::model::snapshot
