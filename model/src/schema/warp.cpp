#include "velk/model/schema/warp.hpp"

#include "schema/json_out.hpp"

namespace velk::model::warp {

json::Json Warp::to_json() const {
  json::Json::Array marks;
  for (const WarpMarker& m : markers) {
    marks.push_back(out::Obj().put("id", m.id).put("frame", m.frame).put("beat", m.beat).done());
  }
  json::Json loop;
  if (loop_frames) {
    json::Json::Array pair;
    pair.emplace_back(loop_frames->first);
    pair.emplace_back(loop_frames->second);
    loop = json::Json(std::move(pair));
  }
  json::Json::Array frames;
  if (onsets) {
    for (std::uint64_t f : *onsets) frames.emplace_back(f);
  }
  return out::Obj()
      .put("mode", out::str("beats"))
      .put("rate", sample_rate)
      .put("markers", std::move(marks))
      .put("loop", std::move(loop))
      .put("onsets", std::move(frames))
      .done();
}

bool operator==(const Warp& a, const Warp& b) {
  const auto list = [](const auto& p) { return p ? *p : typename std::decay_t<decltype(*p)>{}; };
  return a.sample_rate == b.sample_rate && a.markers == b.markers &&
         a.loop_frames == b.loop_frames && list(a.onsets) == list(b.onsets) &&
         list(a.pins) == list(b.pins);
}

AudioTiming AudioTiming::make(bool warp_enabled, Shared<Warp> warp) {
  AudioTiming t;
  t.base_on = warp_enabled;
  t.base = std::move(warp);
  return t;
}

AudioTiming AudioTiming::copy() const {
  AudioTiming t = *this;
  t.memo = timing::TimingMemo{};
  return t;
}

void AudioTiming::write_op(const Str& entry_id, std::optional<timing::TimingEntry> entry) {
  id::TimingId key(entry_id);
  if (entry) {
    ops.insert(std::move(key), std::make_shared<timing::TimingEntry>(std::move(*entry)));
  } else {
    ops.remove(key);
  }
}

const timing::TimingEntry* AudioTiming::entry(std::string_view entry_id) const {
  for (const auto& [k, v] : ops) {
    if (k.view() == entry_id) return v.get();
  }
  return nullptr;
}

bool operator==(const AudioTiming& a, const AudioTiming& b) {
  if (a.base_on != b.base_on || a.loop_off != b.loop_off) return false;
  if (static_cast<bool>(a.base) != static_cast<bool>(b.base)) return false;
  if (a.base && !(*a.base == *b.base)) return false;
  if (a.ops.size() != b.ops.size()) return false;
  for (std::size_t i = 0; i < a.ops.size(); ++i) {
    const auto& x = a.ops.entries()[i];
    const auto& y = b.ops.entries()[i];
    if (x.first != y.first || !(*x.second == *y.second)) return false;
  }
  return true;
}

}  // namespace velk::model::warp
