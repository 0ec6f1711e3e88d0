#include "velk/model/schema/values.hpp"

#include <algorithm>
#include <array>

#include "schema/json_out.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model {
namespace schema {

TrackType::TrackType() : v(Audio{}) {}
Placement::Placement() : v(Arrangement{}) {}
Processor::Processor() : v(Rack{}) {}

std::string_view TrackType::name() const noexcept {
  constexpr std::array<std::string_view, 6> kNames = {"audio", "midi",   "hardware",
                                                      "group", "return", "master"};
  return kNames[v.index()];
}

json::Json TrackType::to_json() const {
  out::Obj o;
  o.put("kind", out::str(name()));
  if (const auto* h = std::get_if<Hardware>(&v)) {
    o.put("port", h->port).put("channel", h->channel);
  }
  return o.done();
}

std::optional<double> Placement::start() const noexcept {
  if (const auto* a = std::get_if<Arrangement>(&v)) return a->start;
  if (const auto* ver = std::get_if<Version>(&v)) return ver->start;
  return std::nullopt;
}

void Placement::shift(double by) noexcept {
  if (auto* a = std::get_if<Arrangement>(&v)) a->start += by;
  if (auto* ver = std::get_if<Version>(&v)) ver->start += by;
}

void Placement::set_start(double s) noexcept {
  if (auto* a = std::get_if<Arrangement>(&v)) a->start = s;
  if (auto* ver = std::get_if<Version>(&v)) ver->start = s;
}

json::Json Placement::to_json() const {
  return std::visit(
      base::overloaded{
          [](const Arrangement& a) {
            return out::Obj().put("kind", out::str("arrangement")).put("start", a.start).done();
          },
          [](const Session& s) {
            return out::Obj()
                .put("kind", out::str("session"))
                .put("sceneId", out::id(s.scene_id))
                .done();
          },
          [](const Version& ver) {
            return out::Obj()
                .put("kind", out::str("version"))
                .put("versionId", out::id(ver.version_id))
                .put("start", ver.start)
                .done();
          },
      },
      v);
}

json::Json Audio::to_json() const {
  out::Obj o;
  o.put("hash", out::str(hash)).put("offset", offset);
  if (size) o.put("frames", size->frames).put("rate", size->rate);
  return o.done();
}

json::Json ImportedSource::to_json() const {
  return out::Obj()
      .put("hash", out::str(hash))
      .put("name", name)
      .put("sampleRate", sample_rate)
      .put("bits", bits)
      .put("channels", channels)
      .done();
}

const Builtin* Processor::builtin() const noexcept {
  const auto* b = std::get_if<BuiltinKind>(&v);
  return b ? &b->kind : nullptr;
}

bool Processor::later_param(const json::Text& param) const {
  const Builtin* b = builtin();
  if (!b) return false;
  static constexpr std::string_view kEq[] = {"lowType", "mid1Type", "mid2Type", "highType", "out",
                                             "lowOn",   "mid1On",   "mid2On",   "highOn"};
  static constexpr std::string_view kCompressor[] = {"mix"};
  static constexpr std::string_view kLimiter[] = {"gain", "mode"};
  static constexpr std::string_view kUtility[] = {"invertLeft", "invertRight", "mono", "dcCut"};
  std::span<const std::string_view> names;
  switch (*b) {
    case Builtin::Eq:
      names = kEq;
      break;
    case Builtin::Compressor:
      names = kCompressor;
      break;
    case Builtin::Limiter:
      names = kLimiter;
      break;
    case Builtin::Utility:
      names = kUtility;
      break;
    default:
      return false;
  }
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return param.is(n); });
}

json::Json Processor::to_json() const {
  return std::visit(base::overloaded{
                        [](const BuiltinKind& b) {
                          return out::Obj()
                              .put("kind", out::str("builtin"))
                              .put("type", out::str(uid(b.kind)))
                              .done();
                        },
                        [](const Plugin& p) {
                          out::Obj o;
                          o.put("kind", out::str("plugin"))
                              .put("format",
                                   out::str(p.format == PluginFormat::Vst3 ? "vst3" : "au"))
                              .put("uid", p.uid);
                          if (p.role) o.put("role", out::str(name(*p.role)));
                          return o.done();
                        },
                        [](const Rack&) { return out::Obj().put("kind", out::str("rack")).done(); },
                    },
                    v);
}

json::Json Mapping::to_json() const {
  return out::Obj().put("macro", slot).put("min", min).put("max", max).done();
}

json::Json KeyRange::to_json() const { return out::Obj().put("low", low).put("high", high).done(); }

json::Json Sample::to_json() const {
  return out::Obj().put("hash", out::str(hash)).put("name", name).done();
}

namespace {

const std::vector<Str>& seen_of(const Shared<std::vector<Str>>& p) {
  static const std::vector<Str> kEmpty;
  return p ? *p : kEmpty;
}

// Change lists compare element by element by bytes; a prefix sorts first.
bool seen_less(const std::vector<Str>& a, const std::vector<Str>& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const Str& x, const Str& y) { return x.view() < y.view(); });
}

}  // namespace

json::Json PluginState::to_json() const {
  if (base.empty() && cleared.empty()) return out::str(hash);
  out::Obj o;
  o.put("hash", out::str(hash));
  o.put("base", json::json_map(base, [](double d) { return json::Json(d); }));
  if (!cleared.empty()) {
    // Group the parameters by their change list; names stay ascending.
    std::vector<std::pair<const std::vector<Str>*, std::vector<const json::Text*>>> groups;
    for (const auto& [param, seen] : cleared) {
      const auto& list = seen_of(seen);
      auto it = std::find_if(groups.begin(), groups.end(),
                             [&](const auto& g) { return *g.first == list; });
      if (it == groups.end()) {
        groups.push_back({&list, {&param}});
      } else {
        it->second.push_back(&param);
      }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return seen_less(*a.first, *b.first); });
    json::Json::Array arr;
    for (const auto& [list, params] : groups) {
      json::Json::Array names;
      for (const json::Text* p : params) names.emplace_back(*p);
      arr.push_back(out::Obj()
                        .put("params", json::Json(std::move(names)))
                        .put("seen", out::str_array(*list))
                        .done());
    }
    o.put("cleared", json::Json(std::move(arr)));
  }
  return o.done();
}

bool operator==(const PluginState& a, const PluginState& b) {
  if (a.hash != b.hash || !(a.base == b.base) || a.cleared.size() != b.cleared.size()) {
    return false;
  }
  auto x = a.cleared.begin();
  for (auto y = b.cleared.begin(); y != b.cleared.end(); ++x, ++y) {
    if (x->first != y->first || seen_of(x->second) != seen_of(y->second)) return false;
  }
  return true;
}

json::Json VariationData::to_json() const {
  return out::Obj()
      .put("order", out::str(order))
      .put("values", json::json_map(values, [](double d) { return json::Json(d); }))
      .done();
}

json::Json opt(const std::optional<Str>& s) { return s ? out::str(*s) : json::Json(); }

}  // namespace schema
}  // namespace velk::model
