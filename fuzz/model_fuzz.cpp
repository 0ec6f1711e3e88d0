// Mutation fuzzing of the model's readers of outside input: the JSON parser,
// update bodies, single events, state vectors and snapshot bodies. The seeds
// are what the model's own writers make of a small song.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/kit.hpp"
#include "driver.hpp"
#include "velk/model/decode.hpp"
#include "velk/model/document/update.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/snapshot/body.hpp"
#include "velk/model/snapshot/load.hpp"

namespace velk::fuzz {
namespace {

namespace kit = model::document::kit;
namespace decode = model::decode;
namespace json = model::json;
using model::document::ProjectDocument;

struct Written {
  std::vector<std::string> events;
  std::vector<std::string> updates;
  std::vector<std::string> vectors;
  std::vector<std::string> snapshots;
};

// A song with a track, a clip with notes, a tempo and a renamed master,
// written by the document as events, updates and state vectors; then a change
// of thousands of notes and the snapshots of two replicas.
Written written() {
  Written w;
  ProjectDocument d = kit::doc(1, "fuzz-project");
  const auto key = d.order_between(nullptr, nullptr);
  const auto track = kit::track(d, *key);
  const std::string track_id(track.id());
  kit::apply(d, {kit::add(track)});
  const auto clip = kit::midi_clip(d, track_id, 0);
  const std::string clip_id(clip.id());
  kit::apply(d, {kit::add(clip), kit::tempo(128)});
  kit::apply(d, {kit::add(kit::note(d, clip_id, 60, 0)), kit::add(kit::note(d, clip_id, 64, 1)),
                 kit::rename_master("Main \xC3\xA9 \"out\"")});
  w.vectors.push_back(d.state_vector());
  for (const auto& text : d.events_since(0)) w.events.emplace_back(text.view());
  w.updates.push_back(model::document::encode_update(d.events_since(0)));
  w.updates.push_back(model::document::encode_update(d.events_since(2)));
  // A change of many notes, for the long columns of the snapshots
  // only: mutating long update texts would take most of the budget.
  kit::apply(d, kit::many_notes(d, clip_id, 1500));
  w.vectors.push_back(d.state_vector());
  if (auto value = d.snapshot_value())
    w.snapshots.push_back(model::snapshot::encode_snapshot(*value));

  ProjectDocument other = kit::doc(2, "fuzz-project");
  kit::merge_all(other, kit::update_of(d));
  kit::apply(other, {kit::tempo(90), kit::rename_master("B")});
  const auto others = other.events_since(0);
  w.updates.push_back(model::document::encode_update({others.end() - 1, others.end()}));
  w.vectors.push_back(other.state_vector());
  if (auto value = other.snapshot_value()) {
    w.snapshots.push_back(model::snapshot::encode_snapshot(*value));
  }
  return w;
}

template <class E>
std::optional<std::string> sentence(const E& error) {
  if (is_sentence(error.message())) return std::nullopt;
  return "a refusal that is not a sentence: \"" + error.message() + "\"";
}

std::optional<std::string> read_json(std::string_view input) {
  const auto value = json::parse(input);
  if (!value) {
    if (value.error().empty()) return "an empty parse error";
    return std::nullopt;
  }
  // What the writer makes of a read value reads back to the same text.
  const std::string text = value->write();
  const auto again = json::parse(text);
  if (!again) return "the written value does not parse again: " + again.error();
  if (again->write() != text) return "the written value changes when read again";
  return std::nullopt;
}

std::optional<std::string> read_update(std::string_view input) {
  const auto update = model::document::Update::decode(input);
  if (!update) return sentence(update.error());
  return std::nullopt;
}

std::optional<std::string> read_event(std::string_view input) {
  const auto value = decode::parse_json(decode::text_of(input));
  if (!value) return sentence(value.error());
  const auto event = decode::decode(*value);
  if (!event) return sentence(event.error());
  return std::nullopt;
}

std::optional<std::string> read_vector(std::string_view input) {
  const auto rows = decode::decode_vector(input);
  if (!rows) return sentence(rows.error());
  return std::nullopt;
}

std::optional<std::string> read_snapshot(std::string_view input) {
  const auto body = model::snapshot::read_body(input);
  if (!body && !is_sentence(body.error())) {
    return "a refusal that is not a sentence: \"" + body.error() + "\"";
  }
  return std::nullopt;
}

}  // namespace
}  // namespace velk::fuzz

int main(int argc, char** argv) {
  using namespace velk::fuzz;
  const Written w = written();
  std::vector<std::string> all;
  for (const auto* group : {&w.events, &w.updates, &w.vectors, &w.snapshots}) {
    all.insert(all.end(), group->begin(), group->end());
  }
  return run(argc, argv,
             {
                 Target{"json", all, read_json},
                 Target{"update", w.updates, read_update},
                 Target{"event", w.events, read_event},
                 Target{"vector", w.vectors, read_vector},
                 Target{"snapshot", w.snapshots, read_snapshot},
             });
}
