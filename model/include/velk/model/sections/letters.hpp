#pragma once
// Version letters: "A" to "Z", then "27", "28", ...; their sort order, the
// next free letter, and the renamings that settle two versions of one section
// sharing a name after concurrent changes merged.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/base/shared.hpp"
#include "velk/model/id.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::sections {

// The sort key of a version name: single capitals, then numbers from 27 by
// value, then every other name byte by byte.
struct LetterKey {
  std::uint8_t klass = 0;  // 0 capital letter, 1 number from 27, 2 other
  std::uint64_t number = 0;
  std::string text;
  friend auto operator<=>(const LetterKey&, const LetterKey&) = default;
  friend bool operator==(const LetterKey&, const LetterKey&) = default;
};

LetterKey letter_key(const json::Text& name);

// The first letter of the sequence that `taken` does not claim.
std::string free_letter(base::FunctionRef<bool(std::string_view)> taken);

// The section's versions sorted by (letter key, id).
std::vector<const schema::Version*> versions_in_letter_order(const schema::Entities& versions,
                                                             std::string_view section);

// The change that first added a section or version.
struct Made {
  schema::Author author;
  id::ChangeId change;
  std::uint64_t clock = 0;
};

// Section and version ids mapped to the earliest non-revert change adding them.
std::unordered_map<std::string, Made> made_at(std::span<const Shared<schema::Change>> history);

// One renaming that settles a letter clash.
struct LetterFix {
  std::optional<schema::Author> maker;
  id::VersionId version;
  id::SectionId section;
  json::Text old_name;
  json::Text new_name;
};

// For every section holding versions of equal names, the renamings of all but
// the earliest made of them; sections in project order.
std::vector<LetterFix> letter_fixes(const schema::Project& project,
                                    std::span<const Shared<schema::Change>> history);

}  // namespace velk::model::sections
