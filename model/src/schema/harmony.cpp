#include "velk/model/schema/harmony.hpp"

#include <array>
#include <string_view>

#include "schema/json_out.hpp"
#include "velk/model/schema/arp.hpp"
#include "velk/model/schema/chord.hpp"
#include "velk/model/schema/melody.hpp"

namespace velk::model::harmony {

namespace chord {
namespace {

constexpr std::array<std::string_view, 7> kAlterNames = {"power", "sus2",   "sus4",   "add6",
                                                         "add69", "add911", "quartal"};
constexpr std::array<std::string_view, 3> kVoicingNames = {"root", "near", "spread"};
constexpr std::array<std::string_view, 4> kDropNames = {"root", "third", "fifth", "seventh"};
constexpr std::array<std::string_view, 5> kMoveWords = {"octave", "spread_up", "spread_down",
                                                        "rotate", "transpose"};

json::Json move_json(const Move& m) {
  switch (m.kind) {
    case MoveKind::SpreadBoth:
      return out::str("spread_both");
    case MoveKind::WidestDown:
      return out::str("widest_down");
    case MoveKind::Drop:
      return out::Obj()
          .put("drop", out::str(kDropNames[static_cast<std::size_t>(m.arg) & 3]))
          .done();
    default:
      return out::Obj().put(kMoveWords[static_cast<std::size_t>(m.kind)], m.arg).done();
  }
}

}  // namespace

json::Json ChordSpec::to_json() const {
  out::Obj o;
  o.put(root_is_offset ? "offset" : "step", root);
  json::Json::Array t;
  for (auto v : tones.tones) t.emplace_back(v);
  o.put(tones.shape ? "shape" : "intervals", std::move(t));
  if (!alter.empty()) {
    json::Json::Array a;
    for (Alter x : alter) a.push_back(out::str(kAlterNames[static_cast<std::size_t>(x)]));
    o.put("alter", std::move(a));
  }
  if (voicing != Voicing::Root) {
    o.put("voicing", out::str(kVoicingNames[static_cast<std::size_t>(voicing)]));
  }
  if (bass != 0) o.put("bass", bass);
  if (!moves.empty()) {
    json::Json::Array m;
    for (const Move& x : moves) m.push_back(move_json(x));
    o.put("moves", std::move(m));
  }
  return o.done();
}

std::optional<Voicing> Voicing_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kVoicingNames.size(); ++i) {
    if (kVoicingNames[i] == name) return static_cast<Voicing>(i);
  }
  return std::nullopt;
}

}  // namespace chord

namespace arp {
namespace {
constexpr std::array<std::string_view, 4> kModes = {"off", "up", "down", "cycle"};
constexpr std::array<std::string_view, 6> kRates = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
constexpr std::array<std::string_view, 3> kGates = {"short", "full", "long"};
}  // namespace

json::Json Arp::to_json() const {
  json::Json::Array s;
  for (const ArpStep& step : steps) {
    s.push_back(out::Obj().put("silent", step.silent).put("offset", step.offset).done());
  }
  return out::Obj()
      .put("mode", out::str(kModes[static_cast<std::size_t>(mode)]))
      .put("rate", out::str(kRates[static_cast<std::size_t>(rate)]))
      .put("octaves", octaves)
      .put("gate", out::str(kGates[static_cast<std::size_t>(gate)]))
      .put("steps", std::move(s))
      .done();
}

std::optional<ArpRate> ArpRate_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kRates.size(); ++i) {
    if (kRates[i] == name) return static_cast<ArpRate>(i);
  }
  return std::nullopt;
}

}  // namespace arp

namespace melody {

json::Json Rhythm::to_json() const {
  constexpr std::array<std::string_view, 3> kSteps = {"note", "hold", "rest"};
  json::Json::Array a;
  for (RhythmStep s : steps) a.push_back(out::str(kSteps[static_cast<std::size_t>(s)]));
  return json::Json(std::move(a));
}

json::Json LineEntry::to_json() const {
  out::Obj o;
  o.put("pitch", pitch);
  if (length) o.put("length", *length);
  return o.done();
}

}  // namespace melody
}  // namespace velk::model::harmony
