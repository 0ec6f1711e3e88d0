#include "velk/model/schema/rows.hpp"

#include <fmt/format.h>

#include "schema/json_out.hpp"
#include "schema/utf16.hpp"
#include "velk/model/schema/trig.hpp"

namespace velk::model {
namespace rows {

std::optional<RowPitch> RowPitch::of_key(const json::Text& key) {
  auto utf8 = schema::utf8_of(key.units());
  if (!utf8 || utf8->empty() || utf8->size() > 3) return std::nullopt;
  unsigned v = 0;
  for (char c : *utf8) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 127 || fmt::format("{}", v) != *utf8) return std::nullopt;
  return RowPitch{static_cast<std::uint8_t>(v)};
}

std::optional<RowRate> RowRate_from_name(std::string_view n) noexcept {
  for (std::size_t i = 0; i < kRowRateNames.size(); ++i) {
    if (kRowRateNames[i] == n) return static_cast<RowRate>(i);
  }
  return std::nullopt;
}

std::optional<RowDir> RowDir_from_name(std::string_view n) noexcept {
  for (std::size_t i = 0; i < kRowDirNames.size(); ++i) {
    if (kRowDirNames[i] == n) return static_cast<RowDir>(i);
  }
  return std::nullopt;
}

std::optional<RowFieldKey> RowFieldKey::of_key(const json::Text& key) {
  auto utf8 = schema::utf8_of(key.units());
  if (!utf8) return std::nullopt;
  const auto dot = utf8->find('.');
  if (dot == std::string::npos) return std::nullopt;
  auto pitch = RowPitch::of_key(json::Text::from(std::string_view(*utf8).substr(0, dot)));
  if (!pitch) return std::nullopt;
  const std::string_view field = std::string_view(*utf8).substr(dot + 1);
  for (std::size_t i = 0; i < kRowFieldNames.size(); ++i) {
    if (kRowFieldNames[i] == field) return RowFieldKey{*pitch, static_cast<RowField>(i)};
  }
  return std::nullopt;
}

json::Text RowFieldKey::key() const {
  return json::Text::from(
      fmt::format("{}.{}", pitch.pitch, kRowFieldNames[static_cast<std::size_t>(field)]));
}

json::Json rows_json(const Rows& rows) {
  out::Obj o;
  for (const auto& [pitch, row] : rows) {
    const auto put = [&](RowField f, json::Json v) {
      o.put_text_key(RowFieldKey{pitch, f}.key(), std::move(v));
    };
    if (row.steps) put(RowField::Steps, *row.steps);
    if (row.rate) put(RowField::Rate, out::str(name(*row.rate)));
    if (row.dir) put(RowField::Dir, out::str(name(*row.dir)));
    if (row.swing) put(RowField::Swing, *row.swing);
  }
  return o.done();
}

std::string ClipFill::label() const {
  switch (mode) {
    case Mode::Off:
      return "Off";
    case Mode::Last:
      return "Last span";
    case Mode::Every:
      break;
  }
  const char* ending = n == 2 ? "nd" : n == 3 ? "rd" : "th";
  return fmt::format("Every {}{}", n, ending);
}

json::Json ClipFill::to_json() const {
  out::Obj o;
  switch (mode) {
    case Mode::Off:
      return o.put("kind", out::str("off")).done();
    case Mode::Last:
      return o.put("kind", out::str("last")).done();
    case Mode::Every:
      break;
  }
  return o.put("kind", out::str("every")).put("n", n).done();
}

}  // namespace rows

namespace trig {

std::string When::label() const {
  switch (kind) {
    case Kind::Ratio:
      return fmt::format("{}:{}", a, b);
    case Kind::Fill:
      return "FILL";
    case Kind::Pre:
      return "PRE";
    case Kind::Nei:
      return "NEI";
    case Kind::First:
      break;
  }
  return "1ST";
}

std::string Condition::label() const { return (not_ ? "!" : "") + when.label(); }

Pass Condition::on_pass(std::uint32_t pass) const noexcept {
  bool sounds = false;
  switch (when.kind) {
    case When::Kind::Ratio:
      sounds = when.b != 0 && (pass - 1) % when.b == static_cast<std::uint32_t>(when.a - 1);
      break;
    case When::Kind::Fill:
      sounds = false;
      break;
    case When::Kind::First:
      sounds = pass < 2;
      break;
    case When::Kind::Pre:
    case When::Kind::Nei:
      return Pass::CallerDecides;
  }
  return sounds != not_ ? Pass::Sounds : Pass::Silent;
}

json::Json Condition::to_json() const {
  constexpr std::array<std::string_view, 5> kKinds = {"ratio", "fill", "pre", "nei", "first"};
  out::Obj o;
  o.put("kind", out::str(kKinds[static_cast<std::size_t>(when.kind)]));
  if (when.kind == When::Kind::Ratio) o.put("a", when.a).put("b", when.b);
  return o.put("not", not_).done();
}

json::Json Repeat::to_json() const {
  return out::Obj()
      .put("rate", out::str(kRepeatRateNames[static_cast<std::size_t>(rate)]))
      .put("fade", fade)
      .done();
}

}  // namespace trig
}  // namespace velk::model
