#include "velk/model/snapshot/project_columns.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "../testkit.hpp"
#include "velk/model/snapshot/columns.hpp"

namespace velk::model::snapshot {
namespace {

namespace tk = testkit;
using json::Json;

constexpr std::string_view kA = "0123456789abcdef";
constexpr std::string_view kB = "fedcba9876543210";

std::string id(std::string_view replica, int n) {
  return std::string(replica) + "." + std::to_string(n);
}

Json parse(std::string_view s) {
  auto v = json::parse(s);
  EXPECT_TRUE(v.has_value()) << s;
  return v ? std::move(*v) : Json();
}

schema::Project sample() {
  schema::Project p;
  p.id = Str::from(id(kA, 1));
  p.tracks = tk::list({schema::master_track(), tk::track(id(kA, 2)), tk::track(id(kB, 3))});
  schema::Device eq = tk::device_record(id(kA, 4), id(kA, 2));
  eq.params.insert(json::Text::from("gain"), 0.5);
  eq.params.insert(json::Text::from("mix"), 1);
  p.devices = tk::list(
      {schema::Entity{eq}, tk::rack(id(kB, 5), id(kB, 3)), tk::chain(id(kB, 6), id(kB, 5))});
  p.clips = tk::list({tk::midi_clip(id(kA, 7), id(kA, 2)),
                      tk::audio_clip(id(kB, 8), id(kB, 3), std::string(64, 'a'))});
  std::vector<Shared<schema::Entity>> notes;
  for (int i = 0; i < 20; ++i) {
    schema::Entity n = tk::note(id(kA, 100 + i), id(kA, 7));
    n.as_mut<schema::Note>()->start = 0.25 * i;
    n.as_mut<schema::Note>()->pitch = static_cast<std::uint8_t>(60 + i % 5);
    notes.push_back(tk::shared(std::move(n)));
  }
  p.notes = schema::Entities::from(std::move(notes));
  return p;
}

TEST(ProjectColumns, ReadsBackToTheSameProjectBytes) {
  const schema::Project p = sample();
  const std::string encoded = encode_project(p);
  EXPECT_EQ(encode_project(p), encoded);  // the same project, the same text
  EXPECT_TRUE(encoded.starts_with(
      R"({"replicas":["0123456789abcdef","fedcba9876543210"],"root":{"t":"o","o":{"clips":)"))
      << encoded;
  EXPECT_EQ(encoded.find("envelopePoints"), std::string::npos);
  const auto back = decode_project(parse(encoded));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->to_json().write(), p.to_json().write());
  EXPECT_EQ(encode_project(*back), encoded);
  EXPECT_TRUE(back->chords.empty() && back->locators.empty() && back->envelope_points.empty());
}

TEST(ProjectColumns, RefusesABrokenEnvelope) {
  struct Case {
    std::string body;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {R"({"root":{"t":""}})", "The project has no replica table."},
      {R"({"replicas":[1],"root":{"t":""}})", "A replica is not text."},
      {R"({"replicas":[]})", "The project has no root."},
      {R"({"replicas":[],"root":{"t":""}})", "The project is absent."},
      {R"({"replicas":[],"root":{"t":"n","n":{"c":1}}})", "The project is not an object."},
      {R"({"replicas":[],"root":{"t":"x"}})", "A column type is not known."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto got = decode_project(parse(c.body));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.refusal);
  }
}

// Peak resident memory of the process so far, in bytes.
long peak_resident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

TEST(ProjectColumns, RefusesDeclaredCountsTheBodyCannotHoldBeforeMakingThem) {
  // Each body is a few hundred bytes and asks for tens of millions of rows:
  // constant list lengths, lists of lists, rows of no type, objects of many
  // absent members.
  const std::vector<std::string> bodies = {
      R"({"replicas":[],"root":{"t":"o","o":{"devices":
         {"t":"l","l":{"n":{"c":60000000},"v":{"t":"z"}}}}}})",
      R"({"replicas":[],"root":{"t":"o","o":{"tracks":
         {"t":"l","l":{"n":{"c":8000},"v":{"t":"l","l":{"n":{"c":8000},"v":{"t":"a"}}}}}}}})",
      R"({"replicas":[],"root":{"t":"o","o":{"notes":
         {"t":"l","l":{"n":{"c":60000000},"v":{"t":""}}}}}})",
      R"({"replicas":[],"root":{"t":"o","o":{"clips":
         {"t":"l","l":{"n":{"c":4000000},"v":{"t":"o","o":{"a":{"t":"a"},"b":{"t":"a"},
          "c":{"t":"n","n":{"c":1}},"d":{"t":"s","s":{"c":"x"}}}}}}}}})",
      R"({"replicas":[],"root":{"t":"o","o":{"devices":
         {"t":"m","m":{"n":{"c":60000000},"k":{"t":"s","s":{"c":"k"}},"v":{"t":"z"}}}}}})",
  };
  const long before = peak_resident();
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    const auto got = decode_project(parse(body));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "A column declares more rows than the snapshot holds.");
  }
  // Refused before the rows were made: the peak did not grow by anything
  // near what the bodies asked for (gigabytes).
  EXPECT_LT(peak_resident() - before, 256L << 20);
}

TEST(ProjectColumns, RowBudgetGrowsWithTheBody) {
  EXPECT_EQ(Decoder::row_budget_for(parse("1")), 4096u + 16u);
  EXPECT_EQ(Decoder::row_budget_for(parse(R"({"a":[1,2,3]})")), 4096u + 16u * 5);
  // A real project decodes within its own budget (the round trip above);
  // rows beyond the budget of a small body are refused even where each
  // group alone is small.
  Decoder d({}, 10);
  EXPECT_TRUE(d.column(parse(R"({"t":"z"})"), 10).has_value());
  EXPECT_EQ(d.column(parse(R"({"t":"z"})"), 1).error(),
            "A column declares more rows than the snapshot holds.");
}

TEST(ProjectColumns, RebuildingChecksEveryList) {
  const Json good = sample().to_json();
  const auto with = [&good](std::string_view name, Json value) {
    Json v = good.clone();
    auto& o = *v.as_object_mut();
    std::erase_if(o, [name](const auto& m) { return m.first.is(name); });
    if (!value.is_null()) o.emplace_back(json::Text::from(name), std::move(value));
    return v;
  };
  const Json note = sample().notes.begin()->get()->to_json();
  Json::Array clips_with_note;
  clips_with_note.push_back(note.clone());
  struct Case {
    std::string name;
    Json value;
    std::string refusal;
  };
  std::vector<Case> cases;
  cases.push_back({"a clip list holding a note", with("clips", Json(std::move(clips_with_note))),
                   "The list clips holds another kind."});
  cases.push_back({"no takes", with("takes", Json()), "The project has no takes."});
  cases.push_back({"no id", with("id", Json()), "The project has no ID."});
  cases.push_back({"no song", with("song", Json()), "The project has no song."});
  cases.push_back({"an unknown list", with("bogus", Json(Json::Array{})),
                   "The project field bogus is not known."});
  cases.push_back(
      {"an unknown number", with("bogus", Json(1)), "The project field bogus is not known."});
  Json::Array bad_chords;
  bad_chords.push_back(note.clone());
  cases.push_back({"chords holding a note", with("chords", Json(std::move(bad_chords))),
                   "The list chords holds another kind."});
  Json::Array broken;
  broken.push_back(Json(1));
  cases.push_back({"an entity that does not decode", with("notes", Json(std::move(broken))),
                   "An entity of notes does not decode."});
  cases.push_back(
      {"a song that does not decode", with("song", Json(1)), "The song does not decode."});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = project_of(c.value);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.refusal);
  }
  const auto ok = project_of(good);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->to_json().write(), good.write());
}

}  // namespace
}  // namespace velk::model::snapshot
