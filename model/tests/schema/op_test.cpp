#include "velk/model/schema/op.hpp"

#include <gtest/gtest.h>

namespace velk::model::schema {
namespace {

using json::Text;

const std::string kTrack = "0123456789abcdef.1";

TEST(OpJson, PatchOfATrackSetsNameAndRemovesASend) {
  Patch p;
  PatchMap sends;
  sends.insert(Text::from("0123456789abcdef.a"), std::nullopt);
  p.set(Kind::Track, Field::Sends, PatchValue{std::move(sends)});
  p.set(Kind::Track, Field::Name, PatchValue{Val{Text::from("Bass")}});
  const Op op{Op::Patch{Kind::Track, Str::from(kTrack), std::move(p)}};
  EXPECT_EQ(op.to_json().write(),
            R"({"kind":"track.set","id":"0123456789abcdef.1","patch":{"name":"Bass",)"
            R"("sends":{"0123456789abcdef.a":null}}})");
  const Op empty{Op::Patch{Kind::EnvelopePoint, Str::from("p"), Patch{}}};
  EXPECT_EQ(empty.to_json().write(), R"({"kind":"envelopePoint.set","id":"p","patch":{}})");
}

TEST(OpJson, TargetsRemoveRestoreAndCut) {
  EXPECT_EQ((Op{Op::Remove{Target{Kind::AudioClip, Str::from("c")}}}.to_json().write()),
            R"({"kind":"remove","target":{"kind":"audioClip","id":"c"}})");
  EXPECT_EQ((Op{Op::Restore{Target{Kind::Song, Str::from("song")}}}.to_json().write()),
            R"({"kind":"restore","target":{"kind":"song","id":"song"}})");
  EXPECT_EQ((Op{Op::Cut{Target{Kind::MidiClip, Str::from("c")}, {}}}.to_json().write()),
            R"({"kind":"cut","target":{"kind":"midiClip","id":"c"},"from":[]})");
  EXPECT_EQ((Op{Op::Cut{Target{Kind::MidiClip, Str::from("c")}, {Str::from("a"), Str::from("b")}}}
                 .to_json()
                 .write()),
            R"({"kind":"cut","target":{"kind":"midiClip","id":"c"},"from":["a","b"]})");
}

MidiClip midi(std::optional<clip_loop::ClipLoop> loop) {
  MidiClip c;
  c.id = id::ClipId::make("c");
  c.track_id = id::TrackId::make(kTrack);
  c.offset = 2;
  c.length = 4;
  c.looping = loop;
  return c;
}

TEST(OpAdd, AMidiClipWithItsLoopOffCarriesAPlainEnd) {
  const Op off = Op::add(Entity{midi(clip_loop::ClipLoop{false, 2, 6})});
  const auto& clip = *std::get<Op::Add>(off.v).entity->as<MidiClip>();
  ASSERT_TRUE(clip.keys);
  ASSERT_TRUE(clip.keys->end);
  EXPECT_EQ(clip.keys->end->value, 6);
  EXPECT_TRUE(clip.keys->end->is_plain());
  EXPECT_EQ(clip.length, 4);
  EXPECT_EQ(clip.offset, 2);

  for (auto loop : {std::optional<clip_loop::ClipLoop>{},
                    std::optional<clip_loop::ClipLoop>{clip_loop::ClipLoop{true, 2, 6}}}) {
    MidiClip c = midi(loop);
    c.keys_mut().trims[Text::from("0123456789abcdef.t")] = clip_keys::Trim{true, 1, 0, {}};
    const Op on = Op::add(Entity{c});
    EXPECT_FALSE(std::get<Op::Add>(on.v).entity->as<MidiClip>()->keys);
  }
}

TEST(ChangeJson, EditAndRevertMembers) {
  Change edit;
  edit.body = Change::Edit{{Op{Op::Remove{Target{Kind::Note, Str::from("n")}}}},
                           {Op{Op::Restore{Target{Kind::Note, Str::from("n")}}}}};
  edit.id = Str::from("0123456789abcdef:3");
  edit.author = Author{Author::Human{id::UserId::make("u")}};
  edit.turn_id = Str::from("0123456789abcdef/2");
  edit.name = Text::from("Delete note");
  edit.reverted = true;
  EXPECT_EQ(edit.to_json().write(),
            R"({"kind":"edit","id":"0123456789abcdef:3","author":{"kind":"human","userId":"u"},)"
            R"("turnId":"0123456789abcdef/2","name":"Delete note",)"
            R"("ops":[{"kind":"remove","target":{"kind":"note","id":"n"}}],)"
            R"("inverse":[{"kind":"restore","target":{"kind":"note","id":"n"}}],)"
            R"("status":"reverted"})");
  Change revert;
  revert.body = Change::Revert{{Str::from("0123456789abcdef:3")}};
  revert.id = Str::from("0123456789abcdef:4");
  revert.author = edit.author;
  revert.turn_id = edit.turn_id;
  EXPECT_EQ(revert.to_json().write(),
            R"({"kind":"revert","id":"0123456789abcdef:4","author":{"kind":"human","userId":"u"},)"
            R"("turnId":"0123456789abcdef/2","targets":["0123456789abcdef:3"],)"
            R"("status":"applied"})");
}

// Devices by id for the parameter versions.
struct Devices {
  std::vector<std::pair<std::string, Processor>> list;
  std::optional<Processor> operator()(std::string_view id) const {
    for (const auto& [d, p] : list) {
      if (d == id) return p;
    }
    return std::nullopt;
  }
};

TEST(ParamVersions, FollowTheProcessorOfTheNamedDevice) {
  const Devices devices{{{"0123456789abcdef.e", Processor{Processor::BuiltinKind{Builtin::Eq}}},
                         {"0123456789abcdef.s", Processor{Processor::BuiltinKind{Builtin::Synth}}},
                         {"0123456789abcdef.d", Processor{Processor::BuiltinKind{Builtin::Delay}}},
                         {"0123456789abcdef.r", Processor{Processor::Rack{}}},
                         {"0123456789abcdef.p",
                          Processor{Processor::Plugin{PluginFormat::Vst3, Text::from("x"), {}}}}}};
  const auto rack_rule = [](const ParamRef&) -> std::uint32_t { return 33; };
  struct Case {
    std::string_view ref;
    bool lock;
    std::uint32_t need;
  };
  const Case cases[] = {
      {"0123456789abcdef.e/lowOn", false, 12},  {"0123456789abcdef.e/gain", false, 0},
      {"0123456789abcdef.s/cutoff", false, 26}, {"0123456789abcdef.d/time", true, 12},
      {"0123456789abcdef.d/time", false, 0},    {"0123456789abcdef.r/1", false, 33},
      {"0123456789abcdef.p/mix", true, 0},      {"0123456789abcdef.z/mix", false, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(param_version(*ParamRef::parse(Text::from(c.ref)), c.lock, devices, rack_rule),
              c.need);
  }
  // A params patch that only removes needs nothing, even on a synth.
  PatchMap removes;
  removes.insert(Text::from("cutoff"), std::nullopt);
  EXPECT_EQ(patch_field_version("0123456789abcdef.s", Field::Params, PatchValue{removes}, devices,
                                rack_rule),
            0u);
  PatchMap sets;
  sets.insert(Text::from("out"), Val{1.0});
  EXPECT_EQ(patch_field_version("0123456789abcdef.e", Field::Params, PatchValue{sets}, devices,
                                rack_rule),
            12u);
  EXPECT_EQ(patch_field_version("0123456789abcdef.z", Field::Params, PatchValue{sets}, devices,
                                rack_rule),
            29u);
}

}  // namespace
}  // namespace velk::model::schema
