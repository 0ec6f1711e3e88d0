#include "velk/model/decode/dec.hpp"

#include <cmath>

#include "velk/model/schema/field.hpp"

namespace velk::model::decode {

namespace {

bool is_high(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

bool finite(double x) noexcept { return std::isfinite(x); }

}  // namespace

std::string Error::debug() const { return "Error(\"" + sentence_ + "\")"; }

const Json* find(const Entries& entries, std::string_view key) noexcept {
  for (const auto& [k, v] : entries) {
    if (k.is(key)) return &v;
  }
  return nullptr;
}

std::size_t chars(const Text& t) noexcept {
  const std::u16string_view u = t.units();
  std::size_t n = 0;
  for (std::size_t i = 0; i < u.size(); ++i, ++n) {
    if (is_high(u[i]) && i + 1 < u.size() && is_low(u[i + 1])) ++i;
  }
  return n;
}

bool has_lone_surrogate(const Text& t) noexcept {
  const std::u16string_view u = t.units();
  for (std::size_t i = 0; i < u.size(); ++i) {
    if (is_high(u[i])) {
      if (i + 1 < u.size() && is_low(u[i + 1])) {
        ++i;
        continue;
      }
      return true;
    }
    if (is_low(u[i])) return true;
  }
  return false;
}

std::optional<std::string> utf8_strict(const Text& t) {
  if (has_lone_surrogate(t)) return std::nullopt;
  return t.to_string_lossy();
}

const Entries* Dec::object(const Json& v) {
  const Entries* o = v.as_object();
  if (!o) fail();
  return o;
}

const Text* Dec::string(const Json& v) {
  const Text* t = v.as_text();
  if (!t) fail();
  return t;
}

std::optional<bool> Dec::boolean(const Json& v) {
  const bool* b = v.as_bool();
  if (!b) return fail();
  return *b;
}

std::optional<double> Dec::number(const Json& v) {
  const double* d = v.as_number();
  if (!d || !finite(*d)) return fail();
  return *d;
}

std::optional<double> Dec::int_(const Json& v) {
  const double* d = v.as_number();
  if (!d || !finite(*d) || std::trunc(*d) != *d) return fail();
  if (std::fabs(*d) > kMaxSafe) soft();
  return *d;
}

std::optional<Text> Dec::text(const Json& v, std::size_t max) {
  const Text* t = v.as_text();
  if (!t) return fail();
  const std::size_t n = chars(*t);
  if (n == 0 || n > max) soft();
  return *t;
}

std::optional<Str> Dec::pattern(const Json& v, ShapeTest test) {
  const Text* t = v.as_text();
  if (!t) return fail();
  std::string s = t->to_string_lossy();
  if (has_lone_surrogate(*t)) {
    soft();
  } else if (!test(s)) {
    soft();
  }
  return Str::from(s);
}

std::optional<std::size_t> Dec::kind(const Entries& e, std::span<const std::string_view> ws) {
  const Json* k = find(e, "kind");
  const Text* t = k ? k->as_text() : nullptr;
  if (t) {
    for (std::size_t i = 0; i < ws.size(); ++i) {
      if (t->is(ws[i])) return i;
    }
  }
  return fail();
}

void Dec::strict(const Entries& e, std::span<const std::string_view> allowed) {
  for (const auto& [k, v] : e) {
    bool ok = false;
    for (std::string_view w : allowed) {
      if (k.is(w)) {
        ok = true;
        break;
      }
    }
    if (!ok) {
      soft();
      return;
    }
  }
}

void Dec::known_fields(schema::Kind k, const Entries& e) {
  if (version && *version < schema::kind_version(k)) soft();
  for (schema::Field f : schema::fields_of(k)) {
    if (!find(e, schema::name(f))) continue;
    if (version && *version < schema::version(f, k)) soft();
  }
}

void Dec::since(std::uint32_t v) {
  if (version && *version < v) soft();
}

void Dec::range(double x, double low, double high) {
  if (x < low) soft();
  if (x > high) soft();
}

bool Dec::aborted_since(std::size_t start) const noexcept {
  for (std::size_t i = start; i < issues.size(); ++i) {
    if (issues[i].failed) return true;
  }
  return false;
}

bool Dec::any_rule() const noexcept {
  for (const Issue& i : issues) {
    if (i.rule) return true;
  }
  return false;
}

}  // namespace velk::model::decode
