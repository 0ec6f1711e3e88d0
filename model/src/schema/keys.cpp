#include "velk/model/schema/keys.hpp"

#include <string>
#include <utility>

#include "schema/utf16.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::schema {
namespace {

using json::Text;

Text join(std::u16string_view a, std::u16string_view b) {
  return Text::make(a.size() + b.size(), [&](char16_t* out) {
    std::copy(a.begin(), a.end(), out);
    std::copy(b.begin(), b.end(), out + a.size());
  });
}

Text prefixed(std::string_view prefix, std::string_view id) {
  std::u16string units;
  json::append_utf16(units, prefix);
  json::append_utf16(units, id);
  return Text::from_units(std::u16string_view(units));
}

// "master" or an allocated id, given as UTF-16 units.
std::optional<id::TrackId> track_ref(std::u16string_view units) {
  auto utf8 = utf8_of(units);
  if (!utf8 || !id::is_track_id(*utf8)) return std::nullopt;
  return id::TrackId::make(*utf8);
}

}  // namespace

ParamRef ParamRef::make(id::DeviceId device, std::string_view param) {
  return ParamRef{std::move(device), Text::from(param)};
}

ParamRef ParamRef::macro_of(const id::DeviceId& device, std::uint8_t slot) {
  return ParamRef{device, json::decimal_key_text(slot)};
}

Text ParamRef::text() const {
  std::u16string head;
  json::append_utf16(head, device.view());
  head.push_back(u'/');
  return join(head, param.units());
}

std::optional<ParamRef> ParamRef::parse(const Text& key) {
  const auto units = key.units();
  const auto slash = units.find(u'/');
  if (slash == std::u16string_view::npos) return std::nullopt;
  auto device = utf8_of(units.substr(0, slash));
  if (!device || !id::is_allocated_id(*device)) return std::nullopt;
  const auto param = units.substr(slash + 1);
  const std::size_t chars = char_count(param);
  if (chars < 1 || chars > 200) return std::nullopt;
  return ParamRef{id::DeviceId::make(*device), Text::from_units(param)};
}

std::optional<MacroSlot> MacroSlot::of_key(const Text& key) {
  const auto units = key.units();
  if (!is_valid_utf16(units)) return std::nullopt;
  // Only the canonical decimal texts "1" to "16" read back as themselves.
  if (units.empty() || units.size() > 2 || units[0] < u'1' || units[0] > u'9') return std::nullopt;
  unsigned value = 0;
  for (char16_t c : units) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - u'0');
  }
  if (value < 1 || value > 16) return std::nullopt;
  return MacroSlot{static_cast<std::uint8_t>(value)};
}

Text EnvelopeTarget::text() const {
  return std::visit(
      base::overloaded{
          [](const TrackVolume& t) { return prefixed("volume/", t.track.view()); },
          [](const TrackPan& t) { return prefixed("pan/", t.track.view()); },
          [](const TrackPanLeft& t) { return prefixed("panLeft/", t.track.view()); },
          [](const TrackPanRight& t) { return prefixed("panRight/", t.track.view()); },
          [](const Send& s) {
            std::string rest(s.track.view());
            rest += '/';
            rest += s.to.view();
            return prefixed("send/", rest);
          },
          [](const Param& p) {
            const Text ref = p.param.text();
            return join(u"param/", ref.units());
          },
      },
      v);
}

std::optional<EnvelopeTarget> EnvelopeTarget::parse(const Text& key) {
  const auto units = key.units();
  const auto slash = units.find(u'/');
  if (slash == std::u16string_view::npos) return std::nullopt;
  const auto prefix = units.substr(0, slash);
  const auto rest = units.substr(slash + 1);
  if (!is_valid_utf16(prefix)) return std::nullopt;
  if (prefix == u"param") {
    auto ref = ParamRef::parse(Text::from_units(rest));
    if (!ref) return std::nullopt;
    return EnvelopeTarget{Param{std::move(*ref)}};
  }
  if (!is_valid_utf16(rest)) return std::nullopt;
  if (prefix == u"send") {
    const auto second = rest.find(u'/');
    if (second == std::u16string_view::npos) return std::nullopt;
    auto track = track_ref(rest.substr(0, second));
    auto to = track_ref(rest.substr(second + 1));
    if (!track || !to) return std::nullopt;
    return EnvelopeTarget{Send{std::move(*track), std::move(*to)}};
  }
  auto track = track_ref(rest);
  if (!track) return std::nullopt;
  if (prefix == u"volume") return EnvelopeTarget{TrackVolume{std::move(*track)}};
  if (prefix == u"pan") return EnvelopeTarget{TrackPan{std::move(*track)}};
  if (prefix == u"panLeft") return EnvelopeTarget{TrackPanLeft{std::move(*track)}};
  if (prefix == u"panRight") return EnvelopeTarget{TrackPanRight{std::move(*track)}};
  return std::nullopt;
}

EnvelopeAddress EnvelopeAddress::copied(const id::TrackId& source, const id::TrackId& copy,
                                        const std::map<id::DeviceId, id::DeviceId>& devices) const {
  const auto moved = [&](const id::TrackId& t) { return t == source ? copy : t; };
  EnvelopeTarget moved_target = std::visit(
      base::overloaded{
          [&](const EnvelopeTarget::Send& s) {
            return EnvelopeTarget{EnvelopeTarget::Send{moved(s.track), s.to}};
          },
          [&](const EnvelopeTarget::Param& p) {
            auto it = devices.find(p.param.device);
            const id::DeviceId& device = it == devices.end() ? p.param.device : it->second;
            return EnvelopeTarget{EnvelopeTarget::Param{ParamRef{device, p.param.param}}};
          },
          [&](const auto& single) {
            auto t = single;
            t.track = moved(single.track);
            return EnvelopeTarget{std::move(t)};
          },
      },
      target().v);
  return EnvelopeAddress{Arrangement{std::move(moved_target)}};
}

}  // namespace velk::model::schema
