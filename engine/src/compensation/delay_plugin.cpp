#include "velk/engine/compensation/delay_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "velk/base/sat_cast.hpp"
#include "velk/engine/core/aux_plugins.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/external_plugin.hpp"
#include "velk/engine/core/track.hpp"
#include "velk/engine/playback/bar_clock.hpp"

namespace velk::engine {

namespace {

// The latencies of the Edit's paths in whole samples. Every value is
// memoised; a track met again while its latency is being computed counts 0
// (a routing loop), which the graph builder breaks the same way.
//
// The computation runs on an explicit stack: how deep tracks feed one another
// is up to the song.
class PathModel {
 public:
  PathModel(core::Edit& edit, double sampleRate)
      : tracks_(edit.getAudioTracks()), rate_(sampleRate) {
    for (std::size_t t = 0; t < tracks_.size(); ++t) index_[tracks_[t]] = static_cast<int>(t);
    // Who feeds whom, indexed once: a lookup per track over every track
    // would make a song's paths cost the square of its tracks.
    const int n = static_cast<int>(tracks_.size());
    destination_.resize(tracks_.size());
    for (int s = 0; s < n; ++s) {
      core::AudioTrack* dest =
          tracks_[static_cast<std::size_t>(s)]->getOutput().getDestinationTrack();
      const auto it = dest == nullptr ? index_.end() : index_.find(dest);
      destination_[static_cast<std::size_t>(s)] = it == index_.end() ? -1 : it->second;
    }
    for (int s = 0; s < n; ++s) {
      const int d = destination_[static_cast<std::size_t>(s)];
      const Key end{Kind::Before, s, static_cast<int>(pluginsOf(s).size())};
      if (d < 0) {
        masterFeeds_.push_back(end);
      } else if (d != s) {
        inputFeeds_[d].push_back(end);
      }
      const auto& list = pluginsOf(s);
      for (std::size_t i = 0; i < list.size(); ++i) {
        core::Plugin* p = list[i].get();
        if (!p->isEnabled()) continue;
        const Key at{Kind::Before, s, static_cast<int>(i)};
        if (auto* send = dynamic_cast<core::AuxSendPlugin*>(p)) {
          busSends_[send->getBusNumber()].push_back(at);
        } else if (auto* ret = dynamic_cast<core::AuxReturnPlugin*>(p)) {
          busReturns_[ret->getBusNumber()].push_back(at);
        }
      }
    }
  }

  struct Meeting {
    std::int64_t meeting = 0;
    std::int64_t arrived = 0;
  };

  // Where the path through plug-in k of track t meets others, and how late
  // its signal arrives there.
  Meeting meetingOf(int t, int k) {
    Meeting m;
    m.arrived = value({Kind::Before, t, k});
    const auto& list = pluginsOf(t);
    if (k + 1 < static_cast<int>(list.size())) {
      core::Plugin* next = list[static_cast<std::size_t>(k + 1)].get();
      auto* bus = dynamic_cast<core::AuxBusPlugin*>(next);
      m.meeting = bus != nullptr && next->isEnabled() ? value({Kind::AtReturn, bus->getBusNumber()})
                                                      : m.arrived;
      return m;
    }
    const int dest = destinationOf(t);
    m.meeting = dest >= 0 ? value({Kind::Input, dest}) : value({Kind::Master});
    return m;
  }

  const std::vector<core::AudioTrack*>& tracks() const noexcept { return tracks_; }

 private:
  enum class Kind : std::uint8_t { Before, Input, Sends, AtReturn, Master };
  struct Key {
    Kind kind = Kind::Master;
    int a = 0;  // track, or bus
    int b = 0;  // plug-in index
    auto operator<=>(const Key&) const = default;
  };
  struct Frame {
    Key key;
    std::vector<Key> deps;
    std::vector<std::int64_t> values;
    bool guarded = false;  // a Before frame holding its track in the visited set
  };

  const std::vector<core::Plugin::Ptr>& pluginsOf(int t) const {
    return tracks_[static_cast<std::size_t>(t)]->getPluginList().getPlugins();
  }
  int destinationOf(int t) const { return destination_[static_cast<std::size_t>(t)]; }

  static void append(std::vector<Key>& deps, const std::map<int, std::vector<Key>>& index,
                     int key) {
    if (const auto it = index.find(key); it != index.end()) {
      deps.insert(deps.end(), it->second.begin(), it->second.end());
    }
  }

  std::int64_t latencyOf(core::Plugin* p) {
    if (const auto it = latencies_.find(p); it != latencies_.end()) return it->second;
    std::int64_t samples = 0;
    if (dynamic_cast<DelayPlugin*>(p) == nullptr && dynamic_cast<TapPlugin*>(p) == nullptr &&
        dynamic_cast<core::AuxSendPlugin*>(p) == nullptr && p->isEnabled()) {
      auto* external = dynamic_cast<core::ExternalPlugin*>(p);
      if (external == nullptr || !external->isInitialisingAsync()) {
        // A latency that is no number of samples (a plug-in asked before
        // it knows its rate) counts none.
        const double seconds = p->getLatencySeconds();
        if (std::isfinite(seconds)) {
          samples = base::sat_cast<std::int32_t>(std::nearbyint(seconds * rate_));
        }
      }
    }
    latencies_[p] = samples;
    return samples;
  }

  // What the value of `key` is made of, in the order it is folded.
  std::vector<Key> depsOf(const Key& key) const {
    std::vector<Key> deps;
    switch (key.kind) {
      case Kind::Before: {
        deps.push_back({Kind::Input, key.a});
        const auto& list = pluginsOf(key.a);
        const int k = std::min(key.b, static_cast<int>(list.size()));
        for (int i = 0; i < k; ++i) {
          core::Plugin* p = list[static_cast<std::size_t>(i)].get();
          if (auto* ret = dynamic_cast<core::AuxReturnPlugin*>(p); ret != nullptr && p->isEnabled())
            deps.push_back({Kind::Sends, ret->getBusNumber()});
        }
        break;
      }
      case Kind::Input:
        append(deps, inputFeeds_, key.a);
        break;
      case Kind::Sends:
        append(deps, busSends_, key.a);
        break;
      case Kind::AtReturn:
        deps.push_back({Kind::Sends, key.a});
        append(deps, busReturns_, key.a);
        break;
      case Kind::Master:
        deps = masterFeeds_;
        break;
    }
    return deps;
  }

  std::int64_t fold(const Frame& f) {
    if (f.key.kind != Kind::Before) {
      std::int64_t most = 0;
      for (std::int64_t v : f.values) most = std::max(most, v);
      return most;
    }
    std::int64_t ret = f.values[0];
    std::size_t next = 1;
    const auto& list = pluginsOf(f.key.a);
    const int k = std::min(f.key.b, static_cast<int>(list.size()));
    for (int i = 0; i < k; ++i) {
      core::Plugin* p = list[static_cast<std::size_t>(i)].get();
      if (dynamic_cast<core::AuxReturnPlugin*>(p) != nullptr && p->isEnabled()) {
        ret = std::max(ret, f.values[next++]);
      } else {
        ret += latencyOf(p);
      }
    }
    return ret;
  }

  // The value of `key` when it is known without work: memoised, or a track
  // met again (0, not memoised).
  std::optional<std::int64_t> known(const Key& key) const {
    if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
    if (key.kind == Kind::Before && visited_.contains(key.a)) return 0;
    return std::nullopt;
  }

  void push(std::vector<Frame>& stack, const Key& key) {
    Frame f{.key = key, .deps = depsOf(key), .values = {}, .guarded = false};
    if (key.kind == Kind::Before) {
      visited_.insert(key.a);
      f.guarded = true;
    }
    stack.push_back(std::move(f));
  }

  std::int64_t value(const Key& root) {
    if (const auto v = known(root)) return *v;
    std::vector<Frame> stack;
    push(stack, root);
    std::int64_t result = 0;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.values.size() < f.deps.size()) {
        const Key dep = f.deps[f.values.size()];
        if (const auto v = known(dep)) {
          f.values.push_back(*v);
        } else {
          push(stack, dep);
        }
        continue;
      }
      result = fold(f);
      if (f.guarded) visited_.erase(f.key.a);
      memo_[f.key] = result;
      stack.pop_back();
      if (!stack.empty()) stack.back().values.push_back(result);
    }
    return result;
  }

  std::vector<core::AudioTrack*> tracks_;
  std::map<const core::AudioTrack*, int> index_;
  std::vector<int> destination_;                // per track: its output track, or -1
  std::map<int, std::vector<Key>> inputFeeds_;  // per track: the ends of the tracks it takes
  std::vector<Key> masterFeeds_;                // the ends of the tracks the master takes
  std::map<int, std::vector<Key>> busSends_;    // per bus: its enabled sends
  std::map<int, std::vector<Key>> busReturns_;  // per bus: its enabled returns
  double rate_;
  std::map<const core::Plugin*, std::int64_t> latencies_;
  std::map<Key, std::int64_t> memo_;
  std::set<int> visited_;
};

std::int32_t paddingOf(const PathModel::Meeting& m) {
  return base::sat_cast<std::int32_t>(
      static_cast<double>(std::max<std::int64_t>(0, m.meeting - m.arrived)));
}

// Every padding delay of the Edit with its place, in track then list order.
struct Placed {
  DelayPlugin* delay;
  int track;
  int index;
};
template <class Fn>
void forEachDelay(const std::vector<core::AudioTrack*>& tracks, Fn&& fn) {
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const auto& list = tracks[t]->getPluginList().getPlugins();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (auto* d = dynamic_cast<DelayPlugin*>(list[i].get()))
        fn(Placed{d, static_cast<int>(t), static_cast<int>(i)});
    }
  }
}

// Copies n samples into the ring from absolute position pos on, wrapping.
void toRing(std::vector<float>& ring, int mask, std::int64_t pos, const float* from, int n) {
  const int at = static_cast<int>(pos & mask);
  const int first = std::min(n, mask + 1 - at);
  juce::FloatVectorOperations::copy(ring.data() + at, from, first);
  if (first < n) juce::FloatVectorOperations::copy(ring.data(), from + first, n - first);
}

// Copies n samples out of the ring from absolute position pos on, wrapping.
void fromRing(const std::vector<float>& ring, int mask, std::int64_t pos, float* to, int n) {
  const int at = static_cast<int>(pos & mask);
  const int first = std::min(n, mask + 1 - at);
  juce::FloatVectorOperations::copy(to, ring.data() + at, first);
  if (first < n) juce::FloatVectorOperations::copy(to + first, ring.data(), n - first);
}

std::uint64_t splitmix(std::uint64_t x) noexcept {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

DelayPlugin::Line::Line(int n)
    : length(n),
      mask(n - 1),
      left(static_cast<std::size_t>(n), 0.0f),
      right(static_cast<std::size_t>(n), 0.0f) {}

DelayPlugin::DelayPlugin(const core::PluginCreationInfo& info) : core::Plugin(info) {}

DelayPlugin::~DelayPlugin() = default;

void DelayPlugin::initialise(const core::PluginInitialisationInfo& info) {
  if (info.sampleRate > 0) sampleRate_.store(info.sampleRate, std::memory_order_release);
  reserve(0);
}

double DelayPlugin::getLatencySeconds() {
  if (!computed_ || consumed_) findPaddings(edit, delaySampleRate());
  consumed_ = true;
  reportedPadding_.store(computedPadding_, std::memory_order_release);
  return static_cast<double>(computedPadding_) / delaySampleRate();
}

int DelayPlugin::lineLength() const noexcept {
  const Line* line = currentLine_.load(std::memory_order_acquire);
  return line == nullptr ? 0 : line->length;
}

void DelayPlugin::reserve(std::int32_t samples) {
  const std::int64_t wanted = std::max<std::int64_t>(0, samples) + kLeastLine;
  std::int64_t n = kLeastLine;
  while (n < wanted) n *= 2;
  std::lock_guard lock(linesLock_);
  if (!lines_.empty() && lines_.back()->length >= n) return;
  lines_.push_back(std::make_unique<Line>(static_cast<int>(n)));
  currentLine_.store(lines_.back().get(), std::memory_order_release);
}

void DelayPlugin::publish(std::uint64_t version, std::int32_t padding) {
  Entry* slot = nullptr;
  for (Entry& e : writer_) {
    if (e.version == version) slot = &e;
  }
  if (slot == nullptr) {
    slot = &writer_[0];
    for (Entry& e : writer_) {
      if (e.version < slot->version) slot = &e;
    }
  }
  *slot = Entry{version, padding};
  published_.write(writer_);
}

void DelayPlugin::setPadding(std::uint64_t version, std::int32_t padding) {
  reserve(padding);
  publish(version, padding);
}

std::int32_t DelayPlugin::paddingNow(std::int32_t fallback) const noexcept {
  const std::int32_t reported = reportedPadding_.load(std::memory_order_acquire);
  const BarClock* clock = clock_.load(std::memory_order_acquire);
  if (clock == nullptr) return reported;
  Entries entries;
  if (!published_.tryRead(entries)) return fallback >= 0 ? fallback : reported;
  const std::uint64_t playing = clock->fireFrame().graphNumber;
  for (const Entry& e : entries) {
    if (e.version != 0 && e.version == playing) return e.padding;
  }
  return reported;
}

void DelayPlugin::clearLine(Line& line) noexcept {
  if (line.clear) return;
  std::fill(line.left.begin(), line.left.end(), 0.0f);
  std::fill(line.right.begin(), line.right.end(), 0.0f);
  line.clear = true;
}

void DelayPlugin::moveHistory(const Line& from, Line& to) const noexcept {
  const std::int64_t count = std::min<std::int64_t>(writePos_, from.length);
  for (std::int64_t p = writePos_ - count; p < writePos_; ++p) {
    to.left[static_cast<std::size_t>(p & to.mask)] =
        from.left[static_cast<std::size_t>(p & from.mask)];
    to.right[static_cast<std::size_t>(p & to.mask)] =
        from.right[static_cast<std::size_t>(p & from.mask)];
  }
  if (count > 0 && !from.clear) to.clear = false;
}

void DelayPlugin::applyToBuffer(const core::PluginRenderContext& c) {
  Line* line = currentLine_.load(std::memory_order_acquire);
  if (c.destBuffer == nullptr || c.bufferNumSamples <= 0 || line == nullptr) return;

  if (c.isRendering != lastRendering_) {
    lastRendering_ = c.isRendering;
    lastLine_ = nullptr;
    delayNow_ = -1;
    fadeLeft_ = 0;
    clearLine(*line);
  } else if (lastLine_ != nullptr && lastLine_ != line) {
    moveHistory(*lastLine_, *line);
  } else if (lastLine_ == nullptr) {
    clearLine(*line);
  }
  lastLine_ = line;

  const std::int32_t maxDelay = line->length - kPiece;
  const std::int32_t wanted =
      c.isRendering ? reportedPadding_.load(std::memory_order_acquire) : paddingNow(delayNow_);
  const std::int32_t target = std::clamp(wanted, 0, maxDelay);
  const double rate = delaySampleRate();
  const std::int32_t fade =
      std::max(1, base::sat_cast<std::int32_t>(std::round(rate * kFadeSeconds)));
  if (delayNow_ < 0) {
    delayNow_ = target;
  } else if (target != delayNow_) {
    delayBefore_ = delayNow_;
    delayNow_ = target;
    fadeLeft_ = fade;
  }
  // An offline render keeps one padding from start to end, so at zero padding
  // it needs no history and its blocks pass untouched. Should the padding
  // still move, the delayed side starts from silence rather than from
  // history that was never written.
  if (c.isRendering && delayNow_ == 0 && fadeLeft_ == 0) {
    historySkipped_ = true;
    writePos_ += c.bufferNumSamples;
    return;
  }
  if (std::exchange(historySkipped_, false)) {
    line->clear = false;
    clearLine(*line);
  }

  const int n = c.bufferNumSamples;
  juce::AudioBuffer<float>& buffer = *c.destBuffer;
  const int channels = buffer.getNumChannels();
  if (channels == 0) {
    writePos_ += n;
    fadeLeft_ = std::max(0, fadeLeft_ - n);
    return;
  }
  for (int done = 0; done < n; done += kPiece) {
    const int m = std::min(kPiece, n - done);
    for (int ch = 0; ch < std::min(channels, 2); ++ch) {
      std::vector<float>& ring = ch == 0 ? line->left : line->right;
      float* io = buffer.getWritePointer(ch, c.bufferStartSample + done);
      toRing(ring, line->mask, writePos_, io, m);
      if (delayNow_ == 0 && fadeLeft_ == 0) continue;
      fromRing(ring, line->mask, writePos_ - delayNow_, io, m);
      const int fading = std::min(fadeLeft_, m);
      for (int i = 0; i < fading; ++i) {
        const float old =
            ring[static_cast<std::size_t>((writePos_ + i - delayBefore_) & line->mask)];
        const float j = static_cast<float>(fadeLeft_ - i);
        io[i] = io[i] + (old - io[i]) * j / static_cast<float>(fade);
      }
    }
    line->clear = false;
    fadeLeft_ = std::max(0, fadeLeft_ - m);
    writePos_ += m;
  }
}

void findPaddings(core::Edit& edit, double sampleRate) {
  PathModel model(edit, sampleRate);
  forEachDelay(model.tracks(), [&](const Placed& p) {
    const PathModel::Meeting m = model.meetingOf(p.track, p.index);
    DelayPlugin& d = *p.delay;
    d.computedPadding_ = paddingOf(m);
    d.computed_ = true;
    d.consumed_ = false;
    // Room for the whole meeting latency: the padding may grow to it when
    // this track's own latency goes.
    d.reserve(std::max<std::int32_t>(d.computedPadding_,
                                     base::sat_cast<std::int32_t>(static_cast<double>(m.meeting))));
  });
}

std::uint64_t bindPaddings(core::Edit& edit, std::uint64_t version, bool check) {
  const std::vector<core::AudioTrack*> tracks = edit.getAudioTracks();
  double rate = 0;
  forEachDelay(tracks, [&](const Placed& p) {
    DelayPlugin& d = *p.delay;
    d.setPadding(version, d.currentDelaySamples());
    rate = d.delaySampleRate();
  });
  std::uint64_t hash = 0;
  bool mismatch = false;
  if (check && rate > 0) {
    PathModel fresh(edit, rate);
    forEachDelay(tracks, [&](const Placed& p) {
      const std::int32_t padding = paddingOf(fresh.meetingOf(p.track, p.index));
      if (padding != p.delay->currentDelaySamples()) mismatch = true;
      hash = splitmix(hash ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.delay)));
      hash = splitmix(hash ^ static_cast<std::uint32_t>(padding));
    });
  }
  forEachDelay(tracks, [](const Placed& p) { p.delay->computed_ = false; });
  return mismatch ? (hash | 1u) : 0;
}

}  // namespace velk::engine
