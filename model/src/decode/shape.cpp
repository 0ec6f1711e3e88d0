// Shape tests, the author reader and the decoders of common field values.

#include <cmath>

#include "velk/model/decode/event.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/id.hpp"

namespace velk::model::decode {

namespace {

bool hex_lower(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Decodes UTF-16 units one code point at a time; an unpaired surrogate gives
// U+FFFD.
template <class F>
void each_code_point(std::u16string_view u, F&& f) {
  for (std::size_t i = 0; i < u.size(); ++i) {
    const char16_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
        u[i + 1] <= 0xDFFF) {
      f(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (u[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      f(char32_t{0xFFFD});
    } else {
      f(static_cast<char32_t>(c));
    }
  }
}

bool bidi_or_control(char32_t c, bool agent) noexcept {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
  if (agent) return false;
  return c == 0x061C || c == 0x200E || c == 0x200F;
}

bool free_of_forbidden(const Text& t, bool allow_line_feed) {
  bool ok = true;
  each_code_point(t.units(), [&](char32_t c) {
    if (allow_line_feed && c == 0x0A) return;
    if (bidi_or_control(c, false)) ok = false;
  });
  return ok;
}

}  // namespace

bool is_change_id(std::string_view s) noexcept { return id::is_change_id(s); }
bool is_turn_id(std::string_view s) noexcept { return id::is_turn_id(s); }
bool is_allocated(std::string_view s) noexcept { return id::is_allocated_id(s); }
bool is_track_id(std::string_view s) noexcept { return id::is_track_id(s); }
bool is_song_id(std::string_view s) noexcept { return s == id::kSongId; }
bool is_content_hash(std::string_view s) noexcept { return id::is_content_hash(s); }

bool is_edge_key(std::string_view s) noexcept {
  if (is_allocated(s)) return true;
  if (s.size() != 16) return false;
  for (char c : s) {
    if (!hex_lower(c)) return false;
  }
  return true;
}

bool is_turn_name(const Text& t) noexcept {
  return !t.empty() && t.size() <= 64 && free_of_forbidden(t, false);
}

bool is_comment_text(const Text& t, std::size_t max) noexcept {
  return !t.empty() && t.size() <= max && free_of_forbidden(t, true);
}

bool is_agent_name(const Text& t) noexcept {
  if (t.empty()) return false;
  bool ok = true;
  each_code_point(t.units(), [&](char32_t c) {
    if (bidi_or_control(c, true)) ok = false;
  });
  return ok;
}

std::u16string_view replica_of(std::u16string_view id) noexcept { return id.substr(0, 16); }
std::string_view replica_of(std::string_view id) noexcept { return id.substr(0, 16); }

std::uint64_t clock_of(std::string_view id) noexcept {
  if (id.size() < 18) return 0;
  std::string_view rest = id.substr(17);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<Str> change_id(Dec& d, const Json& v) { return d.pattern(v, &is_change_id); }

std::optional<schema::Client> client(Dec& d, const Json& v) {
  if (const Text* t = v.as_text()) {
    for (auto c : {schema::Client::Claude, schema::Client::Chatgpt, schema::Client::Codex,
                   schema::Client::Other}) {
      if (t->is(schema::name(c))) return c;
    }
  }
  return d.fail();
}

std::optional<std::optional<Text>> agent_name_member(Dec& d, const Entries& e) {
  return d.optional(e, "name", [](Dec& d, const Json& v) -> std::optional<Text> {
    const Text* t = v.as_text();
    if (!t) return d.fail();
    if (chars(*t) > 64) d.soft();
    if (!is_agent_name(*t)) d.soft();
    return *t;
  });
}

std::optional<schema::Author> author(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKinds[] = {"human", "agent"};
  const auto kind = d.kind(*e, words(kKinds));
  if (!kind) return std::nullopt;
  auto user = [](Dec& d, const Json& v) { return d.text(v, 200); };
  if (*kind == 0) {
    static constexpr std::string_view kKeys[] = {"kind", "userId"};
    d.strict(*e, words(kKeys));
    auto u = d.field(*e, "userId", user);
    if (!u) return std::nullopt;
    return schema::Author{schema::Author::Human{id::UserId(std::move(*u))}};
  }
  static constexpr std::string_view kKeys[] = {"kind", "userId", "client", "name"};
  d.strict(*e, words(kKeys));
  auto u = d.field(*e, "userId", user);
  auto c = d.field(*e, "client", &client);
  auto n = agent_name_member(d, *e);
  if (!u || !c || !n) return std::nullopt;
  return schema::Author{schema::Author::Agent{*c, std::move(*n), id::UserId(std::move(*u))}};
}

std::expected<void, Error> check_author(const schema::Author& a) {
  auto parsed = parse_json(a.to_json().write());
  if (!parsed) return std::unexpected(parsed.error());
  Dec d;
  auto back = author(d, *parsed);
  if (!back || d.any_issue()) return std::unexpected(Error::make("The author is not valid."));
  return {};
}

std::optional<Text> name(Dec& d, const Json& v) {
  const Text* t = v.as_text();
  if (!t) return d.fail();
  if (chars(*t) > 200) {
    d.soft();
    d.long_name = true;
  }
  return *t;
}

std::optional<Str> track_id(Dec& d, const Json& v) { return d.pattern(v, &is_track_id); }
std::optional<Str> allocated(Dec& d, const Json& v) { return d.pattern(v, &is_allocated); }
std::optional<Str> content_hash(Dec& d, const Json& v) { return d.pattern(v, &is_content_hash); }

std::optional<double> duration(Dec& d, const Json& v) {
  auto x = d.number(v);
  if (x && *x <= 0) d.soft();
  return x;
}

std::optional<double> gain(Dec& d, const Json& v) {
  auto x = d.number(v);
  if (x && *x < 0) d.soft();
  return x;
}

std::optional<double> pan(Dec& d, const Json& v) {
  auto x = d.number(v);
  if (x) d.range(*x, -1, 1);
  return x;
}

std::optional<double> param_value(Dec& d, const Json& v) {
  auto x = d.number(v);
  if (x) d.range(*x, 0, 1);
  return x;
}

std::optional<schema::PluginRole> plugin_role(Dec& d, const Json& v) {
  if (const Text* t = v.as_text()) {
    if (t->is("instrument")) return schema::PluginRole::Instrument;
    if (t->is("effect")) return schema::PluginRole::Effect;
  }
  return d.fail();
}

std::optional<double> beat(Dec& d, const Json& v) {
  auto x = d.number(v);
  if (x && *x < 0) d.soft();
  return x;
}

std::optional<double> signed_(Dec& d, const Json& v) { return d.number(v); }

std::optional<double> int_in(Dec& d, const Json& v, double low, double high) {
  auto x = d.int_(v);
  if (x) d.range(*x, low, high);
  return x;
}

}  // namespace velk::model::decode
