#include "velk/model/snapshot/body.hpp"

#include <gtest/gtest.h>

#include "velk/model/snapshot/project_columns.hpp"

namespace velk::model::snapshot {
namespace {

std::vector<base::Str> strs(std::initializer_list<std::string_view> xs) {
  std::vector<base::Str> out;
  for (auto x : xs) out.push_back(base::Str::from(x));
  return out;
}

TEST(SnapshotBody, MembersStandInTheirOrderWithTheProjectLast) {
  SnapshotValue v;
  v.targeted_turns = strs({"t2", "t1", "t2"});
  v.held_cut_clips = strs({"b", "a", "b"});
  v.kept_clips = strs({"k"});
  v.vector = {{base::Str::from("0000000000000002"), 4, "h2"},
              {base::Str::from("0000000000000001"), 9, "h1"}};
  v.comments = strs({R"({"c":1})"});
  v.project_id = base::Str::from("p");
  const std::string body = encode_snapshot(v);
  const std::string head =
      R"({"format":1,"model":46,"targetedTurns":["t1","t2","t2"],"heldCutClips":["a","b"],)"
      R"("keptClips":["k"],"projectId":"p","vector":{"0000000000000001":{"clock":9,"hash":"h1"},)"
      R"("0000000000000002":{"clock":4,"hash":"h2"}},"comments":["{\"c\":1}"],"project":)";
  EXPECT_EQ(body, head + encode_project(v.project) + "}");
}

TEST(SnapshotBody, OptionalListsFollowTheModel) {
  SnapshotValue v;
  v.project_id = base::Str::from("p");
  const std::string now = encode_snapshot(v);
  EXPECT_TRUE(now.starts_with(R"({"format":1,"model":46,"targetedTurns":[],"projectId":"p",)"))
      << now;
  v.model = 27;
  v.held_cut_clips = strs({"a"});
  const std::string old = encode_snapshot(v);
  EXPECT_TRUE(old.starts_with(R"({"format":1,"model":27,"projectId":"p",)")) << old;
}

}  // namespace
}  // namespace velk::model::snapshot
