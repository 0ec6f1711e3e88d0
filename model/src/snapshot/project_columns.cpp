#include "velk/model/snapshot/project_columns.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "velk/base/try.hpp"
#include "velk/model/decode/entity.hpp"
#include "velk/model/snapshot/columns.hpp"

namespace velk::model::snapshot {
namespace {

using json::Json;
using json::Text;
using schema::Entities;
using schema::Kind;

std::unexpected<std::string> refuse(std::string sentence) {
  return std::unexpected(std::move(sentence));
}

struct List {
  Text name;
  std::vector<Shared<schema::Entity>> entities;
};

// The list of that name, taken out of the decoded lists; none when absent.
std::optional<std::vector<Shared<schema::Entity>>> take(std::vector<List>& lists,
                                                        std::string_view name) {
  for (auto it = lists.begin(); it != lists.end(); ++it) {
    if (it->name.is(name)) {
      auto out = std::move(it->entities);
      lists.erase(it);
      return out;
    }
  }
  return std::nullopt;
}

bool all_of_kinds(const std::vector<Shared<schema::Entity>>& list, Kind a, Kind b) {
  for (const auto& e : list) {
    if (e->kind() != a && e->kind() != b) return false;
  }
  return true;
}

}  // namespace

std::string encode_project(const schema::Project& project) {
  const Json value = project.to_json();
  Encoder encoder;
  const Json* rows[] = {&value};
  Json root = encoder.column(rows, false);
  Json::Array replicas;
  for (const Text& r : encoder.replicas()) replicas.emplace_back(r);
  std::string out;
  Json::obj({{"replicas", Json(std::move(replicas))}, {"root", std::move(root)}}).write_into(out);
  return out;
}

std::expected<schema::Project, std::string> decode_project(const json::Json& encoded) {
  const Json* r = encoded.get("replicas");
  const Json::Array* table = r ? r->as_array() : nullptr;
  if (!table) return refuse("The project has no replica table.");
  std::vector<Text> replicas;
  for (const Json& e : *table) {
    const Text* t = e.as_text();
    if (!t) return refuse("A replica is not text.");
    replicas.push_back(*t);
  }
  const Json* root = encoded.get("root");
  if (!root) return refuse("The project has no root.");
  Decoder decoder(replicas, Decoder::row_budget_for(*root));
  VELK_TRY(auto rows, decoder.column(*root, 1));
  if (rows.empty() || !rows.back()) return refuse("The project is absent.");
  return project_of(*rows.back());
}

std::expected<schema::Project, std::string> project_of(const json::Json& value) {
  const Json::Object* members = value.as_object();
  if (!members) return refuse("The project is not an object.");
  std::optional<schema::Entity> song;
  std::optional<Str> id;
  std::vector<List> lists;
  for (const auto& [name, member] : *members) {
    if (name.is("song")) {
      song = decode::project_entity(member);
      if (!song) return refuse("The song does not decode.");
    } else if (name.is("id") && member.as_text()) {
      id = Str::from(member.as_text()->to_string_lossy());
    } else if (const Json::Array* a = member.as_array()) {
      List list{name, {}};
      for (const Json& e : *a) {
        std::optional<schema::Entity> entity = decode::project_entity(e);
        if (!entity) {
          return refuse(fmt::format("An entity of {} does not decode.", name.to_string_lossy()));
        }
        list.entities.push_back(std::make_shared<const schema::Entity>(std::move(*entity)));
      }
      std::erase_if(lists, [&name](const List& l) { return l.name == name; });
      lists.push_back(std::move(list));
    } else {
      return refuse(fmt::format("The project field {} is not known.", name.to_string_lossy()));
    }
  }

  struct Optional {
    std::string_view name;
    Kind kind;
    std::string_view refusal;
  };
  static constexpr std::array<Optional, 3> kOptional = {{
      {"envelopePoints", Kind::EnvelopePoint, "The envelope point list holds another kind."},
      {"chords", Kind::Chord, "The list chords holds another kind."},
      {"locators", Kind::Locator, "The list locators holds another kind."},
  }};
  std::array<std::vector<Shared<schema::Entity>>, 3> optional;
  for (std::size_t i = 0; i < kOptional.size(); ++i) {
    auto list = take(lists, kOptional[i].name);
    if (list && !all_of_kinds(*list, kOptional[i].kind, kOptional[i].kind)) {
      return refuse(std::string(kOptional[i].refusal));
    }
    if (list) optional[i] = std::move(*list);
  }
  if (!id) return refuse("The project has no ID.");

  struct Required {
    std::string_view name;
    Kind a;
    Kind b;
  };
  const auto required =
      [&lists](
          const Required& r) -> std::expected<std::vector<Shared<schema::Entity>>, std::string> {
    auto list = take(lists, r.name);
    if (!list) return refuse(fmt::format("The project has no {}.", r.name));
    if (!all_of_kinds(*list, r.a, r.b)) {
      return refuse(fmt::format("The list {} holds another kind.", r.name));
    }
    return std::move(*list);
  };
  schema::Project p;
  p.id = *id;
  VELK_TRY(auto scenes, required({"scenes", Kind::Scene, Kind::Scene}));
  VELK_TRY(auto tracks, required({"tracks", Kind::Track, Kind::Track}));
  VELK_TRY(auto clips, required({"clips", Kind::MidiClip, Kind::AudioClip}));
  VELK_TRY(auto notes, required({"notes", Kind::Note, Kind::Note}));
  VELK_TRY(auto devices, required({"devices", Kind::Device, Kind::Chain}));
  VELK_TRY(auto takes, required({"takes", Kind::Take, Kind::Take}));
  if (!song || song->kind() != Kind::Song) return refuse("The project has no song.");
  VELK_TRY(auto outputs, required({"midiOutputs", Kind::MidiOutput, Kind::MidiOutput}));
  VELK_TRY(auto sections, required({"sections", Kind::Section, Kind::Section}));
  VELK_TRY(auto versions, required({"versions", Kind::Version, Kind::Version}));
  VELK_TRY(auto slots, required({"slots", Kind::Slot, Kind::Slot}));
  if (!lists.empty()) {
    return refuse(
        fmt::format("The project field {} is not known.", lists.front().name.to_string_lossy()));
  }
  p.scenes = Entities::from(std::move(scenes));
  p.tracks = Entities::from(std::move(tracks));
  p.clips = Entities::from(std::move(clips));
  p.notes = Entities::from(std::move(notes));
  p.devices = Entities::from(std::move(devices));
  p.takes = Entities::from(std::move(takes));
  p.song = std::make_shared<const schema::Entity>(std::move(*song));
  p.midi_outputs = Entities::from(std::move(outputs));
  p.sections = Entities::from(std::move(sections));
  p.versions = Entities::from(std::move(versions));
  p.slots = Entities::from(std::move(slots));
  p.envelope_points = Entities::from(std::move(optional[0]));
  p.chords = Entities::from(std::move(optional[1]));
  p.locators = Entities::from(std::move(optional[2]));
  return p;
}

}  // namespace velk::model::snapshot
