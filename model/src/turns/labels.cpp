#include "velk/model/turns/labels.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>

#include "velk/model/json/value.hpp"
#include "velk/model/sections.hpp"
#include "velk/model/turns.hpp"

namespace velk::model::turns {
namespace {

using schema::Change;
using schema::Field;
using schema::Kind;
using schema::Op;
using Changes = std::span<const Shared<Change>>;

// Builds a text from literal UTF-8 pieces and names kept as their UTF-16 units.
class Line {
 public:
  Line& operator<<(std::string_view utf8) {
    json::append_utf16(out_, utf8);
    return *this;
  }
  Line& operator<<(const json::Text& t) {
    out_.append(t.units());
    return *this;
  }
  json::Text text() const { return json::Text::from_units(std::u16string_view(out_)); }

 private:
  std::u16string out_;
};

const Op::Patch* patch_of(const Op& op, Kind kind) {
  const auto* p = std::get_if<Op::Patch>(&op.v);
  return p && p->kind == kind ? p : nullptr;
}

const schema::Entity* added(const Op& op, Kind kind) {
  const auto* a = std::get_if<Op::Add>(&op.v);
  return a && a->entity->kind() == kind ? a->entity.get() : nullptr;
}

// The value of a patch field as a single value of type T, or nothing.
template <class T>
const T* field_value(const schema::Patch& patch, Field field) {
  const auto* pv = patch.get(field);
  if (!pv || !pv->value()) return nullptr;
  return pv->value()->get<T>();
}

// True when the patch sets exactly this one field.
bool only(const schema::Patch& patch, Field field) {
  return patch.size() == 1 && patch.pairs().front().first == field;
}

// The arrangement rules of a single edit.
class SongLabel {
 public:
  SongLabel(const Change::Edit& edit, const schema::Project& project, Changes history)
      : edit_(edit), project_(project), history_(history) {
    for (const auto& v : project.version_list()) versions_.push_back(&v);
    for (const auto& op : edit.ops) {
      if (const auto* e = added(op, Kind::Version)) versions_.push_back(e->as<schema::Version>());
    }
  }

  std::optional<json::Text> run() const {
    for (const auto& op : edit_.ops) {
      if (const auto* e = added(op, Kind::Section)) {
        const auto* s = e->as<schema::Section>();
        const auto* found = project_.section(s->id.view());
        return (Line{} << "Make section " << (found ? found->name : s->name)).text();
      }
    }
    for (const auto& op : edit_.ops) {
      if (const auto* e = added(op, Kind::Version)) {
        const auto vs = version_and_section(e->as<schema::Version>()->id.view());
        if (!vs) return std::nullopt;
        return (Line{} << "New " << vs->second->name << " " << vs->first->name).text();
      }
    }
    if (edit_.ops.size() > 1) return switched_slots();
    return one_op(edit_.ops.front());
  }

 private:
  using Found = std::pair<const schema::Version*, const schema::Section*>;

  std::optional<Found> version_and_section(std::string_view version) const {
    for (const auto* v : versions_) {
      if (v->id.view() != version) continue;
      const auto* s = project_.section(v->section_id.view());
      if (!s) return std::nullopt;
      return Found{v, s};
    }
    return std::nullopt;
  }

  // Several slots all switched to one version.
  std::optional<json::Text> switched_slots() const {
    std::optional<std::string_view> version;
    for (const auto& op : edit_.ops) {
      const auto* p = patch_of(op, Kind::Slot);
      if (!p || !only(p->patch, Field::VersionId)) return std::nullopt;
      const auto* id = field_value<Str>(p->patch, Field::VersionId);
      if (!id || (version && *version != id->view())) return std::nullopt;
      version = id->view();
    }
    const auto vs = version_and_section(*version);
    if (!vs) return std::nullopt;
    return (Line{} << vs->second->name << " → " << vs->first->name << " ×"
                   << fmt::format("{}", edit_.ops.size()))
        .text();
  }

  std::optional<json::Text> one_op(const Op& op) const {
    if (const auto* e = added(op, Kind::Slot)) {
      const auto vs = version_and_section(e->as<schema::Slot>()->version_id.view());
      if (!vs) return std::nullopt;
      return (Line{} << "Add " << vs->second->name << " " << vs->first->name).text();
    }
    if (const auto* r = std::get_if<Op::Remove>(&op.v); r && r->target.kind == Kind::Slot) {
      return removed_slot(r->target.id.view());
    }
    if (const auto* p = patch_of(op, Kind::Slot); p && p->patch.get(Field::VersionId)) {
      return switched_slot(*p);
    }
    if (const auto* p = patch_of(op, Kind::Version); p && only(p->patch, Field::Name)) {
      return renamed_version(*p);
    }
    if (const auto* p = patch_of(op, Kind::Track); p && only(p->patch, Field::Muted)) {
      const bool* muted = field_value<bool>(p->patch, Field::Muted);
      const auto* track = project_.track(p->id.view());
      if (!muted || !track) return std::nullopt;
      return (Line{} << track->name << (*muted ? " muted" : " unmuted") << " for everyone").text();
    }
    return std::nullopt;
  }

  // The slot is gone: the change that made it tells its version.
  std::optional<json::Text> removed_slot(std::string_view slot) const {
    for (const auto& change : history_) {
      const auto* edit = std::get_if<Change::Edit>(&change->body);
      if (!edit) continue;
      for (const auto& op : edit->ops) {
        const auto* a = std::get_if<Op::Add>(&op.v);
        if (!a || a->entity->id() != slot) continue;
        const auto* s = a->entity->as<schema::Slot>();
        if (!s) return std::nullopt;
        const auto vs = version_and_section(s->version_id.view());
        if (!vs) return std::nullopt;
        return (Line{} << "Remove " << vs->second->name).text();
      }
    }
    return std::nullopt;
  }

  std::optional<json::Text> switched_slot(const Op::Patch& p) const {
    const auto* id = field_value<Str>(p.patch, Field::VersionId);
    if (!id) return std::nullopt;
    const auto vs = version_and_section(id->view());
    if (!vs) return std::nullopt;
    Line line;
    line << vs->second->name;
    for (const auto& placed : sections::arrange_slots(project_)) {
      if (placed.slot.id.view() != p.id.view()) continue;
      const auto& song = project_.song_entity();
      const double beats_per_bar = double(song.numerator) * 4.0 / double(song.denominator);
      const double bar = placed.start / beats_per_bar + 1.0;
      // A meter of zero beats gives no bar to name.
      if (std::isfinite(bar)) {
        std::string digits;
        json::write_number(digits, bar);
        line << " at bar " << digits;
      }
      break;
    }
    return (line << " → " << vs->first->name).text();
  }

  std::optional<json::Text> renamed_version(const Op::Patch& p) const {
    const auto* name = field_value<json::Text>(p.patch, Field::Name);
    if (!name) return std::nullopt;
    const json::Text* old = nullptr;
    for (const auto& op : edit_.inverse) {
      const auto* inv = patch_of(op, Kind::Version);
      if (!inv || inv->id != p.id) continue;
      if ((old = field_value<json::Text>(inv->patch, Field::Name))) break;
    }
    if (!old) return std::nullopt;
    const auto vs = version_and_section(p.id.view());
    if (!vs) return std::nullopt;
    return (Line{} << vs->second->name << " " << *old << " → " << *name).text();
  }

  const Change::Edit& edit_;
  const schema::Project& project_;
  Changes history_;
  std::vector<const schema::Version*> versions_;
};

// The song settings a turn changed, when that is all it did.
std::optional<json::Text> setting_label(Changes changes) {
  bool tempo = false, meter = false, key = false, swing = false;
  for (const auto& change : changes) {
    const auto* edit = std::get_if<Change::Edit>(&change->body);
    if (!edit) return std::nullopt;
    bool sets_tempo = false;
    for (const auto& op : edit->ops) {
      const auto* p = patch_of(op, Kind::Song);
      if (p && p->patch.get(Field::Tempo)) sets_tempo = true;
    }
    for (const auto& op : edit->ops) {
      if (const auto* p = patch_of(op, Kind::Song)) {
        tempo = tempo || p->patch.get(Field::Tempo);
        meter = meter || p->patch.get(Field::Numerator) || p->patch.get(Field::Denominator);
        key = key || p->patch.get(Field::Key);
        swing = swing || p->patch.get(Field::Swing);
        continue;
      }
      // A tempo change may carry the audio it stretches along.
      const auto* clip = patch_of(op, Kind::AudioClip);
      const auto* take = patch_of(op, Kind::Take);
      const bool follows =
          (clip && only(clip->patch, Field::Length)) || (take && only(take->patch, Field::Start));
      if (!sets_tempo || !follows) return std::nullopt;
    }
  }
  const auto set = std::tuple{tempo, meter, key, swing};
  if (set == std::tuple{true, true, false, false}) return json::Text::from("Tempo and meter");
  if (set == std::tuple{true, false, false, false}) return json::Text::from("Tempo");
  if (set == std::tuple{false, true, false, false}) return json::Text::from("Meter");
  if (set == std::tuple{false, false, false, true}) return json::Text::from("Swing");
  if (set == std::tuple{false, false, true, false}) return json::Text::from("Key");
  return std::nullopt;
}

struct Noun {
  std::string_view one;
  std::string_view many;  // empty: the kind name with a count behind it
};

constexpr std::array<Noun, schema::kKindCount> kNouns = {{
    {"scene", "scenes"},
    {"track", "tracks"},
    {"audio clip", "audio clips"},
    {"MIDI clip", "MIDI clips"},
    {"note", "notes"},
    {"device", "devices"},
    {"take", "takes"},
    {"song", ""},
    {"midiOutput", ""},
    {"section", ""},
    {"version", ""},
    {"slot", ""},
    {"chain", ""},
    {"envelope point", "envelope points"},
    {"chord", "chords"},
    {"locator", "locators"},
}};

}  // namespace

json::Text summary_of(Changes changes) {
  struct Group {
    std::string_view verb;
    std::optional<Kind> kind;
    std::size_t count = 0;
  };
  std::vector<Group> groups;
  const auto count = [&](std::string_view verb, std::optional<Kind> kind) {
    for (auto& g : groups) {
      if (g.verb == verb && g.kind == kind) {
        ++g.count;
        return;
      }
    }
    groups.push_back(Group{verb, kind, 1});
  };
  std::unordered_set<std::string> seen;  // verb, kind and entity id
  for (const auto& change : changes) {
    const auto* edit = std::get_if<Change::Edit>(&change->body);
    if (!edit) {
      count("revert", std::nullopt);
      continue;
    }
    for (const auto& op : edit->ops) {
      std::string_view verb;
      Kind kind{};
      std::string_view id;
      if (const auto* a = std::get_if<Op::Add>(&op.v)) {
        verb = "add", kind = a->entity->kind(), id = a->entity->id();
      } else if (const auto* r = std::get_if<Op::Remove>(&op.v)) {
        verb = "remove", kind = r->target.kind, id = r->target.id.view();
      } else if (const auto* s = std::get_if<Op::Restore>(&op.v)) {
        verb = "restore", kind = s->target.kind, id = s->target.id.view();
      } else if (const auto* p = std::get_if<Op::Patch>(&op.v)) {
        verb = "edit", kind = p->kind, id = p->id.view();
      } else {
        continue;  // cuts are not counted
      }
      std::string key = fmt::format("{}\n{}\n{}", verb, static_cast<int>(kind), id);
      if (seen.insert(std::move(key)).second) count(verb, kind);
    }
  }
  std::string text;
  for (const auto& g : groups) {
    if (!text.empty()) text += ", ";
    if (!g.kind) {
      text += g.verb;
      continue;
    }
    const Noun& noun = kNouns[static_cast<std::size_t>(*g.kind)];
    if (g.count == 1) {
      text += fmt::format("{} {}", g.verb, noun.one);
    } else if (noun.many.empty()) {
      text += fmt::format("{} {} x{}", g.verb, schema::name(*g.kind), g.count);
    } else {
      text += fmt::format("{} {} {}", g.verb, g.count, noun.many);
    }
  }
  // Every phrase starts with one of the verbs above, all plain ASCII.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
  return json::Text::from(text);
}

json::Text label(Changes changes, const schema::Project& project, Changes history) {
  if (changes.size() == 1) {
    const auto* edit = std::get_if<Change::Edit>(&changes.front()->body);
    if (edit && !edit->ops.empty()) {
      if (auto text = SongLabel(*edit, project, history).run()) return *std::move(text);
    }
  }
  if (auto text = setting_label(changes)) return *std::move(text);
  if (!changes.empty() && changes.front()->name) return *changes.front()->name;
  return summary_of(changes);
}

json::Text Turn::label(const schema::Project& project,
                       const std::vector<Shared<schema::Change>>& history) const {
  return turns::label(changes, project, history);
}

}  // namespace velk::model::turns
