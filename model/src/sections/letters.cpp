#include "velk/model/sections/letters.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace velk::model::sections {
namespace {

// The clock of a version that no change in the history added: it sorts last.
constexpr auto kUnknown = std::numeric_limits<std::uint64_t>::max();

// An unsigned decimal with an optional leading "+"; nullopt on any other
// character, a lone sign, emptiness or overflow.
std::optional<std::uint64_t> read_decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The clock of a change id: the counter after the 16-character replica id and
// the separator, 0 when it cannot be read.
std::uint64_t clock_of(std::string_view change) {
  if (change.size() < 18) return 0;
  const auto b = static_cast<unsigned char>(change[17]);
  if ((b & 0xC0) == 0x80) return 0;
  return read_decimal(change.substr(17)).value_or(0);
}

}  // namespace

LetterKey letter_key(const json::Text& name) {
  std::string s = name.to_string_lossy();
  if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z') {
    return LetterKey{0, static_cast<std::uint64_t>(s[0] - 'A'), {}};
  }
  if (!s.empty() && s[0] != '+' && s[0] != '0') {
    if (const auto v = read_decimal(s); v && *v >= 27) return LetterKey{1, *v, {}};
  }
  return LetterKey{2, 0, std::move(s)};
}

std::string free_letter(base::FunctionRef<bool(std::string_view)> taken) {
  for (char c = 'A'; c <= 'Z'; ++c) {
    const std::string s(1, c);
    if (!taken(s)) return s;
  }
  for (std::uint64_t n = 27;; ++n) {
    std::string s = std::to_string(n);
    if (!taken(s)) return s;
  }
}

std::vector<const schema::Version*> versions_in_letter_order(const schema::Entities& versions,
                                                             std::string_view section) {
  std::vector<std::pair<LetterKey, const schema::Version*>> keyed;
  for (const auto& e : versions) {
    const auto* v = e->as<schema::Version>();
    if (v && v->section_id.view() == section) keyed.emplace_back(LetterKey{}, v);
  }
  std::vector<const schema::Version*> out;
  if (keyed.size() >= 2) {
    for (auto& [key, v] : keyed) key = letter_key(v->name);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (const auto c = a.first <=> b.first; c != 0) return c < 0;
      return a.second->id.view() < b.second->id.view();
    });
  }
  out.reserve(keyed.size());
  for (const auto& [key, v] : keyed) out.push_back(v);
  return out;
}

std::unordered_map<std::string, Made> made_at(std::span<const Shared<schema::Change>> history) {
  std::unordered_map<std::string, Made> made;
  for (const auto& change : history) {
    const auto* edit = std::get_if<schema::Change::Edit>(&change->body);
    if (edit == nullptr) continue;
    for (const auto& op : edit->ops) {
      const auto* add = std::get_if<schema::Op::Add>(&op.v);
      if (add == nullptr || !add->entity) continue;
      std::string_view id;
      if (const auto* s = add->entity->as<schema::Section>()) {
        id = s->id.view();
      } else if (const auto* v = add->entity->as<schema::Version>()) {
        id = v->id.view();
      } else {
        continue;
      }
      made.try_emplace(std::string(id),
                       Made{change->author, id::ChangeId(change->id), clock_of(change->id.view())});
    }
  }
  return made;
}

std::vector<LetterFix> letter_fixes(const schema::Project& project,
                                    std::span<const Shared<schema::Change>> history) {
  std::vector<const schema::Section*> sections;
  for (const auto& s : project.section_list()) sections.push_back(&s);
  std::stable_sort(sections.begin(), sections.end(), [](const auto* a, const auto* b) {
    if (const auto c = a->name <=> b->name; c != 0) return c < 0;
    return a->id.view() < b->id.view();
  });

  std::vector<LetterFix> fixes;
  std::optional<std::unordered_map<std::string, Made>> made;
  for (const auto* section : sections) {
    std::vector<const schema::Version*> versions;
    bool clash = false;
    for (const auto& v : project.versions_of(section->id.view())) {
      for (const auto* before : versions) clash = clash || before->name == v.name;
      versions.push_back(&v);
    }
    if (!clash) continue;
    if (!made) made = made_at(history);

    std::vector<std::pair<const schema::Version*, const Made*>> sorted;
    for (const auto* v : versions) {
      const auto it = made->find(std::string(v->id.view()));
      sorted.emplace_back(v, it == made->end() ? nullptr : &it->second);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      const auto ca = a.second ? a.second->clock : kUnknown;
      const auto cb = b.second ? b.second->clock : kUnknown;
      if (ca != cb) return ca < cb;
      return a.first->id.view() < b.first->id.view();
    });

    std::vector<json::Text> kept;
    std::vector<std::pair<const schema::Version*, const Made*>> clashing;
    for (const auto& entry : sorted) {
      if (std::find(kept.begin(), kept.end(), entry.first->name) != kept.end()) {
        clashing.push_back(entry);
      } else {
        kept.push_back(entry.first->name);
      }
    }
    for (const auto& [v, m] : clashing) {
      const std::string letter = free_letter([&kept](std::string_view name) {
        return std::any_of(kept.begin(), kept.end(), [name](const auto& k) { return k.is(name); });
      });
      json::Text fresh = json::Text::from(letter);
      kept.push_back(fresh);
      fixes.push_back(LetterFix{m ? std::optional<schema::Author>(m->author) : std::nullopt, v->id,
                                section->id, v->name, std::move(fresh)});
    }
  }
  return fixes;
}

}  // namespace velk::model::sections
