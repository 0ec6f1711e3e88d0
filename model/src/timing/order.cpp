#include "velk/model/timing/order.hpp"

#include <fmt/format.h>

#include <limits>
#include <string>

#include "velk/base/keyed_hash.hpp"
#include "velk/base/overloaded.hpp"
#include "velk/base/utf8.hpp"

namespace velk::model::timing {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The unsigned number written from byte 17 on in the given base, or none when
// the text is too short, byte 17 is inside a character, or the rest is not a
// number (a leading "+" is allowed) or overflows.
std::optional<std::uint64_t> counter_at_17(std::string_view text, unsigned base) {
  if (text.size() < 18 || !base::utf8::is_char_boundary(text, 17)) return std::nullopt;
  std::string_view rest = text.substr(17);
  if (rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : rest) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      d = static_cast<unsigned>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'Z') {
      d = static_cast<unsigned>(c - 'A') + 10;
    } else {
      return std::nullopt;
    }
    if (d >= base) return std::nullopt;
    if (v > (kMax - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

std::uint64_t change_counter(std::string_view change) {
  return counter_at_17(change, 10).value_or(0);
}

void render_opt(std::string& out, std::string_view name, const std::optional<Str>& s) {
  if (s) {
    fmt::format_to(std::back_inserter(out), " {}=Some({:?})", name, s->view());
  } else {
    fmt::format_to(std::back_inserter(out), " {}=None", name);
  }
}

// A rendering that names the variant and every field value; equal entries
// render equally. Doubles are written in full ("{}" is the shortest form that
// reads back exactly).
std::string render(const TimingEntry& e) {
  std::string out;
  auto it = std::back_inserter(out);
  std::visit(
      base::overloaded{
          [&](const TimingEntry::Add& a) {
            fmt::format_to(it, "Add marker={:?} frame={} beat={}", a.marker.view(), a.frame,
                           a.beat);
          },
          [&](const TimingEntry::Drag& d) {
            fmt::format_to(it, "Drag marker={:?} beat={}", d.marker.view(), d.beat);
          },
          [&](const TimingEntry::Shift& s) {
            fmt::format_to(it, "Shift marker={:?} frame={}", s.marker.view(), s.frame);
          },
          [&](const TimingEntry::Delete& d) {
            fmt::format_to(it, "Delete marker={:?}", d.marker.view());
          },
          [&](const TimingEntry::Scale& s) { fmt::format_to(it, "Scale factor={}", s.factor); },
          [&](const TimingEntry::Span& s) {
            out += "Span";
            render_opt(out, "lo", s.lo);
            render_opt(out, "hi", s.hi);
            render_opt(out, "marker", s.marker);
            fmt::format_to(std::back_inserter(out), " bpm={}", s.bpm);
          },
          [&](const TimingEntry::Fit& f) {
            fmt::format_to(it, "Fit start={} end={} beats={}", f.start, f.end, f.beats);
          },
          [&](const TimingEntry::WarpOff&) { out += "WarpOff"; },
          [&](const TimingEntry::WarpOn& w) {
            out += "WarpOn";
            render_opt(out, "off", w.off);
            fmt::format_to(std::back_inserter(out), " bpm={}", w.bpm);
          },
      },
      e.op);
  out += " seen=[";
  if (e.seen) {
    for (const Str& s : *e.seen) fmt::format_to(std::back_inserter(out), "{:?},", s.view());
  }
  out += "]";
  render_opt(out, "at", e.at);
  return out;
}

}  // namespace

OrderKey order_of(const id::TimingId& id, const std::optional<Str>& stamp) noexcept {
  OrderKey k;
  if (stamp) {
    k.stamp_counter = change_counter(stamp->view());
    k.stamp = stamp->view();
  } else {
    k.stamp_counter = kMax;
  }
  k.id_counter = counter_at_17(id.view(), 36).value_or(kMax);
  k.id = id.view();
  return k;
}

bool saw(const TimingEntry& entry, const std::optional<Str>& change) noexcept {
  if (entry.at == change) return true;
  if (!change) return false;
  const std::string_view replica = id::replica_prefix(change->view());
  const std::uint64_t counter = change_counter(change->view());
  if (!entry.seen) return false;
  for (const Str& s : *entry.seen) {
    if (id::replica_prefix(s.view()) == replica && change_counter(s.view()) >= counter) {
      return true;
    }
  }
  return false;
}

Print print_of(const id::TimingId& id, const TimingEntry& entry) {
  std::string text(id.view());
  text.push_back('\0');
  text += render(entry);
  const auto hash = [&](char tag) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.push_back(tag);
    bytes += text;
    bytes.push_back(static_cast<char>(0xFF));
    return base::siphash13(0, 0, bytes.data(), bytes.size());
  };
  const std::uint64_t h1 = hash(0x01), h2 = hash(0x02);
  return (static_cast<Print>(h1) << 64) | h2;
}

}  // namespace velk::model::timing
