#include "velk/model/turns.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "velk/base/index_map.hpp"

namespace velk::model::turns {
namespace {

struct Noun {
  std::string_view one;
  std::string_view many;
};

constexpr std::array<Noun, 16> kNouns = {{
    {"scene", "scenes"},
    {"track", "tracks"},
    {"audio clip", "audio clips"},
    {"MIDI clip", "MIDI clips"},
    {"note", "notes"},
    {"device", "devices"},
    {"take", "takes"},
    {"song", "song"},
    {"MIDI output", "MIDI outputs"},
    {"section", "sections"},
    {"version", "versions"},
    {"slot", "slots"},
    {"chain", "chains"},
    {"envelope point", "envelope points"},
    {"chord", "chords"},
    {"locator", "locators"},
}};

}  // namespace

std::vector<Turn> turns(const std::vector<Shared<schema::Change>>& changes) {
  std::vector<Turn> out;
  base::IndexMap<base::Str, std::size_t> at;
  for (const auto& change : changes) {
    if (const std::size_t* i = at.find(change->turn_id)) {
      out[*i].changes.push_back(change);
      continue;
    }
    at.insert_or_assign(change->turn_id, out.size());
    out.push_back(Turn{change->turn_id, {change}});
  }
  return out;
}

std::optional<json::Text> kept_line(const std::vector<Kept>& kept) {
  if (kept.empty()) return std::nullopt;
  // Counted per kind and place, in the order of each pair's first entry.
  std::vector<std::pair<const Kept*, std::size_t>> pairs;
  for (const auto& k : kept) {
    bool found = false;
    for (auto& [first, count] : pairs) {
      if (first->kind == k.kind && first->place == k.place) {
        ++count;
        found = true;
        break;
      }
    }
    if (!found) pairs.emplace_back(&k, 1);
  }
  std::string line = "Kept ";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [first, count] = pairs[i];
    const Noun& noun = kNouns[static_cast<std::size_t>(first->kind)];
    if (i > 0) line += ", ";
    line += fmt::format("{} {}", count, count == 1 ? noun.one : noun.many);
    if (first->place) {
      line.push_back(' ');
      json::append_utf8_lossy(line, first->place->units());
    }
  }
  return json::Text::from(line);
}

}  // namespace velk::model::turns
