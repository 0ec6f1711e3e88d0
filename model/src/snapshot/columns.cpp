#include "velk/model/snapshot/columns.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "velk/base/sat_cast.hpp"
#include "velk/base/try.hpp"

namespace velk::model::snapshot {
namespace {

using json::Json;
using json::Text;

constexpr double kMaxSafe = 9007199254740991.0;  // 2^53 - 1
constexpr int kMaxScale = 32;
// Column trees of the model's values nest a few levels; a hand-made body
// must not exhaust the stack or memory.
constexpr std::size_t kMaxDepth = 200;
constexpr std::size_t kMaxRows = std::size_t{1} << 26;
// The row budget of a body: this many rows, and this many per JSON value.
constexpr std::size_t kBaseRows = 4096;
constexpr std::size_t kRowsPerValue = 16;
constexpr std::string_view kBase36 = "0123456789abcdefghijklmnopqrstuvwxyz";

std::unexpected<std::string> refuse(std::string_view sentence) {
  return std::unexpected(std::string(sentence));
}

bool is_safe_integer(double x) noexcept {
  return std::isfinite(x) && std::trunc(x) == x && std::fabs(x) <= kMaxSafe;
}

Json text(std::string_view s) { return Json(Text::from(s)); }

Json array_of(std::span<const double> values) {
  Json::Array a;
  a.reserve(values.size());
  for (double v : values) a.emplace_back(v);
  return Json(std::move(a));
}

// The length of a list of whole numbers as JSON text.
double text_length(std::span<const double> values) {
  double n = values.empty() ? 0 : static_cast<double>(values.size() - 1);
  for (double v : values) {
    if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) >= 1e21) return HUGE_VAL;
    double m = std::fabs(v);
    int digits = 1;
    while (m >= 10) {
      m = std::floor(m / 10);
      ++digits;
    }
    n += digits + (v < 0 ? 1 : 0);
  }
  return n;
}

Tag classify(const Json* row, bool as_maps) {
  if (!row) return Tag::Absent;
  switch (row->kind()) {
    case Json::Kind::Null:
      return Tag::Null;
    case Json::Kind::Bool:
      return Tag::Bool;
    case Json::Kind::Number:
      return Tag::Number;
    case Json::Kind::String:
      return counter_of(row->as_text()->units()) ? Tag::Id : Tag::String;
    case Json::Kind::Array:
      return Tag::List;
    case Json::Kind::Object:
      return as_maps ? Tag::Map : Tag::Object;
  }
  return Tag::Null;
}

bool is_map_name(const Text& name) { return name.is("params") || name.is("sends"); }

// A count taken from a decoded number: the fraction dropped, negative as 0.
std::size_t whole_count(double x) { return base::sat_cast<std::size_t>(std::trunc(x)); }

std::expected<std::size_t, std::string> total_of(std::span<const std::size_t> counts) {
  std::size_t sum = 0;
  for (std::size_t c : counts) {
    if (c > kMaxRows || sum + c > kMaxRows) return refuse("A column has another number of rows.");
    sum += c;
  }
  return sum;
}

}  // namespace

// ---- writing ----

json::Json Encoder::column(std::span<const json::Json* const> rows, bool as_maps) {
  std::string types;
  std::vector<double> runs;
  std::vector<std::pair<Tag, std::vector<const Json*>>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Tag tag = classify(rows[i], as_maps);
    if (i > 0 && tag == classify(rows[i - 1], as_maps)) {
      runs.back() += 1;
    } else {
      types.push_back(letter(tag));
      runs.push_back(1);
    }
    auto g =
        std::find_if(groups.begin(), groups.end(), [tag](const auto& x) { return x.first == tag; });
    if (g == groups.end()) {
      groups.emplace_back(tag, std::vector<const Json*>{});
      g = groups.end() - 1;
    }
    g->second.push_back(rows[i]);
  }
  Json::Object out;
  out.emplace_back(Text::from("t"), text(types));
  if (runs.size() >= 2) out.emplace_back(Text::from("r"), array_of(runs));
  for (const auto& [tag, group] : groups) {
    if (tag == Tag::Absent || tag == Tag::Null) continue;
    Json data = fill(tag, group);
    out.emplace_back(Text::from(std::string_view(&kTagLetters[static_cast<std::size_t>(tag)], 1)),
                     std::move(data));
  }
  return Json(std::move(out));
}

json::Json Encoder::fill(Tag tag, std::span<const json::Json* const> group) {
  switch (tag) {
    case Tag::Bool: {
      std::string bits;
      for (const Json* v : group) bits.push_back(*v->as_bool() ? '1' : '0');
      return text(bits);
    }
    case Tag::Number: {
      std::vector<double> values;
      for (const Json* v : group) values.push_back(*v->as_number());
      return nums(values);
    }
    case Tag::Id:
      return ids(group);
    case Tag::String: {
      const bool constant =
          std::all_of(group.begin(), group.end(), [&](const Json* v) { return *v == *group[0]; });
      if (constant) return Json::obj({{"c", group[0]->clone()}});
      Json::Array values;
      for (const Json* v : group) values.push_back(v->clone());
      return Json::obj({{"v", Json(std::move(values))}});
    }
    case Tag::Object:
      return objects(group);
    case Tag::Map:
      return maps(group);
    case Tag::List:
      return lists(group);
    case Tag::Absent:
    case Tag::Null:
      break;
  }
  return Json();
}

json::Json Encoder::ids(std::span<const json::Json* const> group) {
  std::vector<double> indices;
  std::vector<double> replicas;
  std::vector<double> counters;
  for (const Json* v : group) {
    const std::u16string_view units = v->as_text()->units();
    const std::u16string key(units);
    if (const auto it = id_index_.find(key); it != id_index_.end()) {
      indices.push_back(static_cast<double>(it->second));
      continue;
    }
    indices.push_back(-1);
    id_index_.emplace(key, id_index_.size());
    const std::u16string replica(units.substr(0, 16));
    auto r = replica_index_.find(replica);
    if (r == replica_index_.end()) {
      r = replica_index_.emplace(replica, replicas_.size()).first;
      replicas_.push_back(Text::from_units(std::u16string_view(replica)));
    }
    replicas.push_back(static_cast<double>(r->second));
    counters.push_back(*counter_of(units));
  }
  Json::Array parts;
  parts.push_back(nums(indices));
  parts.push_back(nums(replicas));
  parts.push_back(nums(counters));
  return Json(std::move(parts));
}

json::Json Encoder::objects(std::span<const json::Json* const> group) {
  std::vector<Text> names;
  std::unordered_set<std::u16string, base::KeyedHash> seen;
  for (const Json* v : group) {
    for (const auto& [name, value] : *v->as_object()) {
      if (seen.emplace(name.units()).second) names.push_back(name);
    }
  }
  js_key_order(names);
  Json::Object out;
  std::vector<const Json*> rows(group.size());
  for (const Text& name : names) {
    for (std::size_t r = 0; r < group.size(); ++r) {
      rows[r] = nullptr;
      for (const auto& [n, value] : *group[r]->as_object()) {
        if (n == name) {
          rows[r] = &value;
          break;
        }
      }
    }
    Json child = column(rows, is_map_name(name));
    out.emplace_back(name, std::move(child));
  }
  return Json(std::move(out));
}

json::Json Encoder::maps(std::span<const json::Json* const> group) {
  std::vector<double> counts;
  std::vector<Json> keys;  // owned: the key rows are strings made from names
  std::vector<const Json*> values;
  for (const Json* v : group) {
    const Json::Object& o = *v->as_object();
    std::vector<std::size_t> order(o.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&o](std::size_t a, std::size_t b) { return o[a].first < o[b].first; });
    counts.push_back(static_cast<double>(o.size()));
    for (std::size_t i : order) {
      keys.emplace_back(o[i].first);
      values.push_back(&o[i].second);
    }
  }
  std::vector<const Json*> key_rows;
  key_rows.reserve(keys.size());
  for (const Json& k : keys) key_rows.push_back(&k);
  Json n = nums(counts);
  Json k = column(key_rows, false);
  Json vs = column(values, false);
  return Json::obj({{"n", std::move(n)}, {"k", std::move(k)}, {"v", std::move(vs)}});
}

json::Json Encoder::lists(std::span<const json::Json* const> group) {
  std::vector<double> counts;
  std::vector<const Json*> elements;
  for (const Json* v : group) {
    const Json::Array& a = *v->as_array();
    counts.push_back(static_cast<double>(a.size()));
    for (const Json& e : a) elements.push_back(&e);
  }
  Json n = nums(counts);
  Json vs = column(elements, false);
  return Json::obj({{"n", std::move(n)}, {"v", std::move(vs)}});
}

json::Json nums(std::span<const double> values) {
  if (values.empty()) return Json::obj({{"v", Json(Json::Array{})}});
  const auto bits = std::bit_cast<std::uint64_t>(values[0]);
  const bool same_bits = std::all_of(values.begin(), values.end(), [bits](double x) {
    return std::bit_cast<std::uint64_t>(x) == bits;
  });
  const bool all_nan =
      std::all_of(values.begin(), values.end(), [](double x) { return std::isnan(x); });
  if (same_bits || all_nan) return Json::obj({{"c", Json(values[0])}});

  int k = 0;
  for (double x : values) {
    while (!is_safe_integer(std::ldexp(x, k))) {
      if (++k > kMaxScale) return Json::obj({{"v", array_of(values)}});
    }
  }
  std::vector<double> scaled;
  scaled.reserve(values.size());
  for (double x : values) scaled.push_back(std::ldexp(x, k));
  std::vector<double> deltas(scaled.size());
  bool usable = true;
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    deltas[i] = i == 0 ? scaled[0] : scaled[i] - scaled[i - 1];
    usable = usable && is_safe_integer(deltas[i]);
  }
  if (usable && text_length(deltas) < text_length(scaled)) {
    return Json::obj({{"s", Json(k)}, {"d", Json(1)}, {"v", array_of(deltas)}});
  }
  if (k > 0) return Json::obj({{"s", Json(k)}, {"v", array_of(scaled)}});
  return Json::obj({{"v", array_of(values)}});
}

std::optional<double> counter_of(std::u16string_view t) noexcept {
  if (t.size() < 18 || t.size() > 28 || t[16] != u'.') return std::nullopt;
  for (std::size_t i = 0; i < 16; ++i) {
    const char16_t c = t[i];
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return std::nullopt;
  }
  const std::u16string_view counter = t.substr(17);
  if (counter.size() > 1 && counter[0] == u'0') return std::nullopt;
  std::uint64_t value = 0;
  for (char16_t c : counter) {
    int d = 0;
    if (c >= u'0' && c <= u'9') {
      d = c - u'0';
    } else if (c >= u'a' && c <= u'z') {
      d = c - u'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 36 + static_cast<std::uint64_t>(d);  // 11 digits fit in 64 bits
  }
  const double v = static_cast<double>(value);
  if (counter.size() == 11) {
    if (!is_safe_integer(v)) return std::nullopt;
    const std::string back = base36(v);
    if (!std::equal(back.begin(), back.end(), counter.begin(), counter.end())) return std::nullopt;
  }
  return v;
}

std::string base36(double value) {
  std::uint64_t n = base::sat_cast<std::uint64_t>(value);
  if (n == 0) return "0";
  std::string out;
  while (n > 0) {
    out.push_back(kBase36[n % 36]);
    n /= 36;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

void js_key_order(std::vector<json::Text>& names) {
  std::stable_sort(names.begin(), names.end(), [](const Text& a, const Text& b) {
    const auto ia = json::array_index(a.units());
    const auto ib = json::array_index(b.units());
    if (ia && ib) return *ia < *ib;
    if (ia || ib) return ia.has_value();
    return a < b;
  });
}

std::expected<const json::Json*, std::string> field(const json::Json& value,
                                                    std::string_view name) {
  const Json* member = value.get(name);
  if (!member) return std::unexpected(fmt::format("A column has no {}.", name));
  return member;
}

// ---- reading ----

Decoder::Decoder(std::span<const json::Text> replicas, std::size_t row_budget)
    : rows_left_(row_budget) {
  for (const Text& r : replicas) {
    std::u16string p(r.units());
    p.push_back(u'.');
    replica_prefixes_.push_back(std::move(p));
  }
}

std::size_t Decoder::row_budget_for(const json::Json& tree) {
  std::size_t values = 0;
  std::vector<const Json*> stack{&tree};
  while (!stack.empty()) {
    const Json* v = stack.back();
    stack.pop_back();
    ++values;
    if (const Json::Array* a = v->as_array()) {
      for (const Json& e : *a) stack.push_back(&e);
    } else if (const Json::Object* o = v->as_object()) {
      for (const auto& [name, e] : *o) stack.push_back(&e);
    }
  }
  return kBaseRows + kRowsPerValue * values;
}

std::expected<std::vector<Row>, std::string> Decoder::column(const json::Json& c, std::size_t n) {
  return column_at(c, n, 0);
}

std::expected<std::vector<Row>, std::string> Decoder::values(const json::Json& c, char letter,
                                                             std::size_t k) {
  return values_at(c, letter, k, 0);
}

std::expected<std::vector<Row>, std::string> Decoder::column_at(const json::Json& c, std::size_t n,
                                                                std::size_t depth) {
  if (depth > kMaxDepth) return refuse("A column nests too deeply.");
  if (n > kMaxRows) return refuse("A column has another number of rows.");
  VELK_TRY(auto t_member, field(c, "t"));
  const Text* t = t_member->as_text();
  if (!t) return refuse("A column type is not text.");
  const std::u16string_view types = t->units();
  for (char16_t u : types) {
    if (u > 0x7f || kTagLetters.find(static_cast<char>(u)) == std::string_view::npos) {
      return refuse("A column type is not known.");
    }
  }
  if (types.empty()) {
    if (n > rows_left_) return refuse("A column declares more rows than the snapshot holds.");
    rows_left_ -= n;
    return std::vector<Row>(n);
  }
  if (types.size() == 1) return values_at(c, static_cast<char>(types[0]), n, depth);

  const Json* r = c.get("r");
  const Json::Array* runs_json = r ? r->as_array() : nullptr;
  if (!runs_json) return refuse("A column has no runs.");
  std::vector<std::size_t> runs;
  for (const Json& x : *runs_json) {
    const double* d = x.as_number();
    if (!d) return refuse("A run is not a number.");
    runs.push_back(whole_count(*d));
  }
  if (runs.size() != types.size()) return refuse("A column has another number of runs than types.");
  VELK_TRY(auto total, total_of(runs));
  if (total > n) return refuse("A column has another number of rows.");

  struct Group {
    char letter;
    std::vector<Row> rows;
    std::size_t next = 0;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const char l = static_cast<char>(types[i]);
    if (std::any_of(groups.begin(), groups.end(), [l](const Group& g) { return g.letter == l; })) {
      continue;
    }
    std::size_t count = 0;
    for (std::size_t j = i; j < types.size(); ++j) {
      if (types[j] == types[i]) count += runs[j];
    }
    VELK_TRY(auto rows, values_at(c, l, count, depth));
    groups.push_back(Group{l, std::move(rows)});
  }
  std::vector<Row> out;
  out.reserve(total);
  for (std::size_t i = 0; i < types.size(); ++i) {
    const char l = static_cast<char>(types[i]);
    const auto g =
        std::find_if(groups.begin(), groups.end(), [l](const Group& x) { return x.letter == l; });
    if (g == groups.end()) return refuse("A run has no group.");
    if (g->rows.size() - g->next < runs[i]) return refuse("A group is too short.");
    for (std::size_t j = 0; j < runs[i]; ++j) out.push_back(std::move(g->rows[g->next++]));
  }
  if (out.size() != n) return refuse("A column has another number of rows.");
  return out;
}

std::expected<std::vector<Row>, std::string> Decoder::values_at(const json::Json& c, char l,
                                                                std::size_t k, std::size_t depth) {
  if (k > kMaxRows) return refuse("A column has another number of rows.");
  // Every group of rows passes here before it is made: its rows are paid
  // for first.
  if (k > rows_left_) return refuse("A column declares more rows than the snapshot holds.");
  rows_left_ -= k;
  if (l == 'a') return std::vector<Row>(k);
  if (l == 'z') {
    std::vector<Row> nulls(k);
    for (Row& r : nulls) r.emplace();
    return nulls;
  }
  if (l == 'i') return ids(c, k);
  VELK_TRY(auto data, field(c, std::string_view(&l, 1)));
  std::vector<Row> out;
  switch (l) {
    case 'b': {
      const Text* bits = data->as_text();
      if (!bits) return refuse("Bits are not text.");
      const std::u16string_view u = bits->units();
      for (std::size_t r = 0; r < k; ++r) out.emplace_back(Json(r < u.size() && u[r] == u'1'));
      return out;
    }
    case 'n': {
      VELK_TRY(auto values, numbers(*data, k));
      for (double v : values) out.emplace_back(Json(v));
      return out;
    }
    case 's': {
      if (!data->as_object()) return refuse("A string column has no values.");
      if (const Json* constant = data->get("c")) {
        for (std::size_t r = 0; r < k; ++r) out.emplace_back(constant->clone());
        return out;
      }
      const Json* v = data->get("v");
      const Json::Array* list = v ? v->as_array() : nullptr;
      if (!list) return refuse("A string column has no values.");
      for (std::size_t r = 0; r < k; ++r) {
        if (r < list->size()) {
          out.emplace_back((*list)[r].clone());
        } else {
          out.emplace_back(std::nullopt);
        }
      }
      return out;
    }
    case 'o': {
      const Json::Object* members = data->as_object();
      if (!members) return refuse("An object column is not an object.");
      std::vector<std::vector<Row>> children;
      for (const auto& [name, child] : *members) {
        VELK_TRY(auto rows, column_at(child, k, depth + 1));
        children.push_back(std::move(rows));
      }
      for (std::size_t r = 0; r < k; ++r) {
        Json::Object o;
        for (std::size_t m = 0; m < members->size(); ++m) {
          if (r < children[m].size() && children[m][r]) {
            o.emplace_back((*members)[m].first, std::move(*children[m][r]));
          }
        }
        out.emplace_back(Json(std::move(o)));
      }
      return out;
    }
    case 'm':
    case 'l': {
      VELK_TRY(auto n_member, field(*data, "n"));
      VELK_TRY(auto count_values, numbers(*n_member, k));
      std::vector<std::size_t> counts;
      for (double x : count_values) counts.push_back(whole_count(x));
      VELK_TRY(auto total, total_of(counts));
      std::vector<Row> keys;
      if (l == 'm') {
        VELK_TRY(auto k_member, field(*data, "k"));
        VELK_TRY(auto key_rows, column_at(*k_member, total, depth + 1));
        keys = std::move(key_rows);
      }
      VELK_TRY(auto v_member, field(*data, "v"));
      VELK_TRY(auto value_rows, column_at(*v_member, total, depth + 1));
      std::size_t next = 0;
      for (std::size_t count : counts) {
        if (l == 'm') {
          Json::Object o;
          for (std::size_t j = 0; j < count; ++j, ++next) {
            if (next >= keys.size() || next >= value_rows.size()) {
              return refuse("A map column is too short.");
            }
            const Text* key = keys[next] ? keys[next]->as_text() : nullptr;
            if (!key) return refuse("A map key is not text.");
            if (value_rows[next]) o.emplace_back(*key, std::move(*value_rows[next]));
          }
          out.emplace_back(Json(std::move(o)));
        } else {
          Json::Array a;
          for (std::size_t j = 0; j < count; ++j, ++next) {
            if (next >= value_rows.size()) return refuse("A list column is too short.");
            a.push_back(value_rows[next] ? std::move(*value_rows[next]) : Json());
          }
          out.emplace_back(Json(std::move(a)));
        }
      }
      return out;
    }
    default:
      break;
  }
  return refuse("A column type is not known.");
}

std::expected<std::vector<Row>, std::string> Decoder::ids(const json::Json& c, std::size_t k) {
  VELK_TRY(auto data, field(c, "i"));
  const Json::Array* parts = data->as_array();
  if (!parts) return refuse("An ID column is not a list.");
  if (parts->size() != 3) return refuse("An ID column has not 3 parts.");
  const Json* first_c = (*parts)[0].get("c");
  const bool all_new = first_c && first_c->as_number() && *first_c->as_number() == -1;
  std::vector<double> indices;
  std::size_t fresh = k;
  if (!all_new) {
    VELK_TRY(auto read, numbers((*parts)[0], k));
    indices = std::move(read);
    fresh = static_cast<std::size_t>(std::count(indices.begin(), indices.end(), -1.0));
  }
  VELK_TRY(auto replicas, numbers((*parts)[1], fresh));
  VELK_TRY(auto counters, numbers((*parts)[2], fresh));
  std::vector<Row> out;
  std::size_t j = 0;
  for (std::size_t r = 0; r < k; ++r) {
    double index = -1;
    if (!all_new) {
      if (r >= indices.size()) return refuse("An ID column is too short.");
      index = indices[r];
    }
    if (index == -1) {
      if (j >= replicas.size() || j >= counters.size()) return refuse("An ID column is too short.");
      const double pos = replicas[j];
      const double counter = counters[j];
      ++j;
      if (!(std::trunc(pos) == pos && pos >= 0 &&
            pos < static_cast<double>(replica_prefixes_.size()))) {
        return refuse("A replica index is not known.");
      }
      if (!(is_safe_integer(counter) && counter >= 0)) {
        return refuse("A counter is not a safe integer.");
      }
      std::u16string id = replica_prefixes_[static_cast<std::size_t>(pos)];
      for (char ch : base36(counter)) id.push_back(static_cast<char16_t>(ch));
      Text t = Text::from_units(std::u16string_view(id));
      known_ids_.push_back(t);
      out.emplace_back(Json(std::move(t)));
    } else {
      if (!(std::trunc(index) == index && index >= 0 &&
            index < static_cast<double>(known_ids_.size()))) {
        return refuse("An ID index is not known.");
      }
      out.emplace_back(Json(known_ids_[static_cast<std::size_t>(index)]));
    }
  }
  return out;
}

std::expected<std::vector<double>, std::string> numbers(const json::Json& x, std::size_t k) {
  if (!x.as_object()) return refuse("A number column has no values.");
  if (k > kMaxRows) return refuse("A column has another number of rows.");
  if (const Json* c = x.get("c")) {
    const double* v = c->as_number();
    if (!v) return refuse("A constant is not a number.");
    return std::vector<double>(k, *v);
  }
  const Json* v = x.get("v");
  const Json::Array* list = v ? v->as_array() : nullptr;
  if (!list) return refuse("A number column has no values.");
  std::vector<double> values;
  values.reserve(list->size());
  for (const Json& e : *list) {
    const double* d = e.as_number();
    if (!d) return refuse("A number column holds another value.");
    values.push_back(*d);
  }
  const Json* s = x.get("s");
  if (!s) return values;
  const double* scale = s->as_number();
  if (!scale) return refuse("A scale is not a number.");
  const double divisor = std::trunc(*scale) == *scale && std::fabs(*scale) <= 2000
                             ? std::ldexp(1.0, static_cast<int>(*scale))
                             : std::exp2(*scale);
  const Json* d = x.get("d");
  const bool deltas = d && d->as_number() && *d->as_number() == 1;
  std::vector<double> out;
  out.reserve(k);
  double running = 0;
  for (std::size_t r = 0; r < k; ++r) {
    if (r >= values.size()) return refuse("A number column is too short.");
    running = deltas ? running + values[r] : values[r];
    out.push_back(running / divisor);
  }
  return out;
}

}  // namespace velk::model::snapshot
