#pragma once
// The decoder context shared by every reader of model JSON. A read never stops
// at the first fault: each fault becomes an issue (soft, rule or failure) with
// the top-level key being read, and the caller of the whole read judges them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/base/str.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/schema/kind.hpp"

namespace velk::model::decode {

using json::Json;
using json::Text;
using Entries = json::Json::Object;

// One recorded fault. A soft issue has neither flag set.
struct Issue {
  std::optional<std::string_view> key;  // a constant word
  bool rule = false;
  bool failed = false;
  friend bool operator==(const Issue&, const Issue&) = default;
};

// The refusal of a whole read: one English sentence ending with a period.
class Error {
 public:
  static Error make(std::string_view sentence) { return Error(std::string(sentence)); }
  const std::string& message() const noexcept { return sentence_; }
  // Error("sentence")
  std::string debug() const;
  friend bool operator==(const Error&, const Error&) = default;

 private:
  explicit Error(std::string s) : sentence_(std::move(s)) {}
  std::string sentence_;
};

// The first entry whose key is the word, or nothing.
const Json* find(const Entries& entries, std::string_view key) noexcept;
// Characters of a text: a surrogate pair counts once, any other unit once.
std::size_t chars(const Text& t) noexcept;
// True when the text holds a surrogate that is not part of a pair.
bool has_lone_surrogate(const Text& t) noexcept;
// The UTF-8 form, or nothing when the text holds an unpaired surrogate.
std::optional<std::string> utf8_strict(const Text& t);

using ShapeTest = bool (*)(std::string_view) noexcept;

inline constexpr double kMaxSafe = 9007199254740991.0;

class Dec {
 public:
  std::vector<Issue> issues;
  std::optional<std::uint32_t> version;
  std::optional<std::string_view> key;
  bool long_name = false;

  Dec() = default;
  explicit Dec(std::uint32_t v) : version(v) {}

  void soft() { issues.push_back(Issue{key, false, false}); }
  void rule() { issues.push_back(Issue{key, true, false}); }
  // Records a failure issue; gives the "nothing" of any optional.
  std::nullopt_t fail() {
    issues.push_back(Issue{key, false, true});
    return std::nullopt;
  }

  const Entries* object(const Json& v);
  const Text* string(const Json& v);
  std::optional<bool> boolean(const Json& v);
  std::optional<double> number(const Json& v);
  // A finite whole number; beyond 2^53 - 1 in magnitude a soft issue.
  std::optional<double> int_(const Json& v);
  // A string; empty or longer than `max` characters a soft issue.
  std::optional<Text> text(const Json& v, std::size_t max);
  // A string checked by a shape test; a failed test or an unpaired surrogate is
  // a soft issue and the (repaired) text is kept.
  std::optional<Str> pattern(const Json& v, ShapeTest test);
  // The index of the matched word of the first "kind" entry.
  std::optional<std::size_t> kind(const Entries& e, std::span<const std::string_view> words);
  void strict(const Entries& e, std::span<const std::string_view> allowed);
  void known_fields(schema::Kind k, const Entries& e);
  void since(std::uint32_t v);
  void range(double x, double low, double high);
  bool aborted_since(std::size_t start) const noexcept;

  bool any_issue() const noexcept { return !issues.empty(); }
  bool any_rule() const noexcept;
  bool any_failure() const noexcept { return aborted_since(0); }

  // The member under `key` through the reader; missing: a failure issue.
  template <class Reader>
  auto field(const Entries& e, std::string_view key, Reader&& read)
      -> decltype(read(*this, std::declval<const Json&>())) {
    const Json* v = find(e, key);
    if (!v) return fail();
    return read(*this, *v);
  }
  // Absent: the outer optional is set and holds nothing. A reader's failure
  // gives an empty outer optional.
  template <class Reader>
  auto optional(const Entries& e, std::string_view key, Reader&& read)
      -> std::optional<decltype(read(*this, std::declval<const Json&>()))> {
    using R = decltype(read(*this, std::declval<const Json&>()));
    const Json* v = find(e, key);
    if (!v) return R{};
    R r = read(*this, *v);
    if (!r) return std::nullopt;
    return r;
  }
  // Null gives the null result (an engaged outer optional holding nothing);
  // anything else goes to the reader, whose failure gives an empty optional.
  template <class Reader>
  auto nullable(const Json& v, Reader&& read)
      -> std::optional<decltype(read(*this, std::declval<const Json&>()))> {
    using R = decltype(read(*this, std::declval<const Json&>()));
    if (v.is_null()) return R{};
    R r = read(*this, v);
    if (!r) return std::nullopt;
    return r;
  }
};

// Every element through the reader (all are read); nothing when any failed.
template <class Reader>
auto list(Dec& d, const Json::Array& elements, Reader&& read) -> std::optional<
    std::vector<typename decltype(read(d, std::declval<const Json&>()))::value_type>> {
  using T = typename decltype(read(d, std::declval<const Json&>()))::value_type;
  std::vector<T> out;
  out.reserve(elements.size());
  bool ok = true;
  for (const Json& el : elements) {
    auto r = read(d, el);
    if (r) {
      out.push_back(std::move(*r));
    } else {
      ok = false;
    }
  }
  if (!ok) return std::nullopt;
  return out;
}

// An array with at least one element, read as `list`.
template <class Reader>
auto nonempty(Dec& d, const Json& v, Reader&& read) -> decltype(list(d, Json::Array{}, read)) {
  const Json::Array* a = v.as_array();
  if (!a || a->empty()) return d.fail();
  return list(d, *a, read);
}

// The number of the words list; for Dec::kind and Dec::strict.
template <std::size_t N>
std::span<const std::string_view> words(const std::string_view (&w)[N]) {
  return std::span<const std::string_view>(w, N);
}

}  // namespace velk::model::decode
