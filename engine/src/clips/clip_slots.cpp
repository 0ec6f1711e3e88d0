#include "velk/engine/clips/clip_slots.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <variant>

#include "velk/engine/core/audio_file_check.hpp"

namespace velk::engine {

namespace {

// No time limit for the one-sample read that primes a reader.
constexpr int kWaitForever = -1;

juce::String toJuce(const std::string& s) {
  return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
}

juce::File fileOf(const std::string& path) {
  const juce::String p = toJuce(path);
  return juce::File::isAbsolutePath(p) ? juce::File(p) : juce::File();
}

const protocol::AudioContent* audioOf(const protocol::ClipNode& clip) {
  if (!std::holds_alternative<protocol::ArrangementPlacement>(clip.placement)) return nullptr;
  return std::get_if<protocol::AudioContent>(&clip.content);
}

double secondsPerBeat(const protocol::Song& song) {
  return 60.0 / (song.tempo > 0 ? song.tempo : 120.0);
}

// Reads one sample at the reader's position, so that the first real read
// does not wait for the disk.
void prime(ClipSlots::ReaderPtr& reader, std::int64_t position) {
  juce::AudioBuffer<float> one(std::max(reader->getNumChannels(), 1), 1);
  reader->setReadPosition(position);
  reader->readSamples(one, 0, 1, kWaitForever);
  reader->setReadPosition(position);
}

}  // namespace

ClipSlots::ClipSlots(Host host) : host_(std::move(host)) {}

ClipSlots::~ClipSlots() = default;

std::optional<ClipSlots::FileInfo> ClipSlots::infoOf(const juce::File& file) {
  if (core::unreadableAudio(file)) return std::nullopt;
  std::unique_ptr<juce::AudioFormatReader> reader(
      host_.engine.getAudioFileFormatManager().createReaderFor(file));
  if (!reader || reader->lengthInSamples <= 0 || reader->sampleRate <= 0) return std::nullopt;
  return FileInfo{reader->lengthInSamples, reader->sampleRate,
                  static_cast<int>(reader->numChannels)};
}

ClipSlots::ReaderPtr ClipSlots::makeReader(const juce::File& file, std::int64_t start) {
  if (readerHook_) readerHook_();
  return ReaderPtr(host_.engine.getAudioFileCache().createReader(file, start));
}

ClipSlots::ReaderPtr ClipSlots::readerOf(const std::string& track, const juce::File& file) {
  const auto key = std::make_pair(track, file.getFullPathName().toStdString());
  if (const auto it = readers_.find(key); it != readers_.end()) return it->second;
  ReaderPtr reader = makeReader(file, 0);
  if (!reader) return nullptr;
  prime(reader, 0);
  readers_.emplace(key, reader);
  return reader;
}

ClipSlots::ReaderPtr ClipSlots::firstSpanOf(const juce::File& file, std::int64_t length,
                                            const protocol::AudioContent& content, double elapsed) {
  const auto info = infoOf(file);
  if (!info) return nullptr;
  const std::int64_t skip =
      content.warp ? 0
                   : static_cast<std::int64_t>(
                         std::trunc(std::exp2(content.pitch / 12.0) * elapsed * info->rate));
  std::int64_t position =
      content.reversed ? length - (content.offset + skip) - 1 : content.offset + skip;
  position = std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(length - 1, 0));
  ReaderPtr reader = makeReader(file, position);
  if (!reader) return nullptr;
  prime(reader, position);
  return reader;
}

bool ClipSlots::sameFrames(const juce::File& a, const juce::File& b) {
  const auto x = infoOf(a);
  const auto y = infoOf(b);
  return x && y && x->length == y->length && x->rate == y->rate && x->channels == y->channels;
}

void ClipSlots::syncClips(const protocol::Graph& graph) {
  song_ = graph.song;
  order_.clear();
  std::vector<const protocol::ClipNode*> nodes;
  for (const auto& clip : graph.clips) {
    if (auto v = versionOf(clip)) {
      order_.push_back(std::move(*v));
      nodes.push_back(&clip);
    }
  }
  const std::unordered_map<ClipVersion, bool, ClipVersion::Hash> wanted = [&] {
    std::unordered_map<ClipVersion, bool, ClipVersion::Hash> w;
    for (const auto& v : order_) w.emplace(v, true);
    return w;
  }();
  std::erase_if(slots_, [&](const auto& entry) { return !wanted.contains(entry.first); });
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (slots_.contains(order_[i])) continue;
    Slot slot{.node = *nodes[i]};
    createClip(slot);
    slots_.emplace(order_[i], std::move(slot));
  }
  std::set<std::pair<std::string, std::string>> used;
  for (const auto& [version, slot] : slots_) {
    used.emplace(slot.node.track, slot.readPath.toStdString());
  }
  std::erase_if(readers_, [&](const auto& entry) { return !used.contains(entry.first); });
}

void ClipSlots::createClip(Slot& slot) {
  const auto* content = audioOf(slot.node);
  if (content == nullptr) return;
  const std::string& path = content->file.path;
  const std::string& track = slot.node.track;
  const juce::File file = fileOf(path);
  auto missing = [&] {
    if (host_.error) host_.error("file-missing", "Cannot read " + path, slot.node.id);
  };
  const auto info = infoOf(file);
  if (!info) {
    missing();
    return;
  }

  const double now = host_.position ? host_.position() : 0.0;
  ReaderPtr reader;
  juce::File chosen = file;
  if (clipFiles_ == nullptr || (clipFileFilter_ && clipFileFilter_(file, now)) ||
      clipFiles_->mapped(file)) {
    reader = readerOf(track, file);
  } else {
    const double spb = secondsPerBeat(song_);
    const double start = std::get<protocol::ArrangementPlacement>(slot.node.placement).start * spb;
    const double end = start + slot.node.length * spb;
    const double bar = static_cast<double>(song_.numerator) * 4.0 /
                       static_cast<double>(std::max<std::int64_t>(song_.denominator, 1)) * spb;
    const bool sounding = now < end;
    const bool soon = sounding && start < now + 2 * bar;
    const auto decoded = clipFiles_->decoded(file, soon);
    if (decoded && sameFrames(file, *decoded)) {
      chosen = *decoded;
      reader = readerOf(track, chosen);
    } else {
      const double elapsed = sounding && now >= start ? now - start : 0.0;
      reader = firstSpanOf(file, info->length, *content, elapsed);
    }
  }
  if (!reader && chosen != file) {
    chosen = file;
    reader = readerOf(track, file);
  }
  if (!reader) {
    missing();
    return;
  }
  slot.readPath = chosen.getFullPathName();
  const ClipPlayerPlugin* player = host_.playerOf ? host_.playerOf(track) : nullptr;
  const std::uint64_t generation = player != nullptr ? player->initGeneration() : 0;
  const std::uint64_t jumps = host_.clock != nullptr ? host_.clock->jumpCount() : 0;
  slot.voice = std::make_shared<ClipVoice>(std::move(reader), info->length, content->offset,
                                           static_cast<float>(content->gain), generation, jumps,
                                           std::exp2(content->pitch / 12.0), content->reversed);
}

void ClipSlots::useDecodedClipFiles(Retirer& retirer) {
  if (clipFiles_ == nullptr) return;
  const double now = host_.position ? host_.position() : 0.0;
  for (const ClipFiles::Decoded& d : clipFiles_->drain()) {
    if (clipFileFilter_ && clipFileFilter_(d.source, now)) continue;
    if (!sameFrames(d.source, d.decoded)) continue;
    const juce::String sourcePath = d.source.getFullPathName();
    for (auto& [version, slot] : slots_) {
      if (!slot.voice || slot.voice->usesDecoded() || slot.readPath != sourcePath) continue;
      ReaderPtr reader = readerOf(slot.node.track, d.decoded);
      if (!reader) continue;
      retirer.retire(slot.voice->decodedBy(std::move(reader)));
      slot.readPath = d.decoded.getFullPathName();
    }
  }
}

void ClipSlots::waitForClipFiles(Retirer& retirer) {
  if (clipFiles_ != nullptr) clipFiles_->waitAll();
  useDecodedClipFiles(retirer);
}

void ClipSlots::syncVoices(Retirer& retirer) {
  std::map<std::string, ClipPlayerPlugin::Voices> byTrack;
  for (const auto& version : order_) {
    const Slot& slot = slots_.at(version);
    auto& voices = byTrack[slot.node.track];
    if (slot.voice) voices.push_back(slot.voice);
  }
  for (const auto& track : voicedTracks_) byTrack.try_emplace(track);
  voicedTracks_.clear();
  for (auto& [track, voices] : byTrack) {
    ClipPlayerPlugin* player = host_.playerOf ? host_.playerOf(track) : nullptr;
    if (player == nullptr) continue;
    if (!voices.empty()) voicedTracks_.insert(track);
    player->setVoices(std::move(voices), retirer);
  }
}

void ClipSlots::publishGates(const protocol::Song& song, Retirer& retirer) {
  const double spb = secondsPerBeat(song);
  for (const auto& version : order_) {
    const Slot& slot = slots_.at(version);
    if (!slot.voice) continue;
    const double start = version.start * spb;
    const GateFrame frame{.on = true,
                          .start = start,
                          .end = start + version.length * spb,
                          .envelope = ClipEnvelope::of(version.fades, start, spb)};
    Versions<GateFrame> set;
    set.base = frame;
    slot.voice->publish(std::move(set), retirer);
  }
}

std::vector<std::pair<std::string, std::uint64_t>> ClipSlots::takeFailedReads() {
  std::set<std::string> tracks;
  for (const auto& version : order_) tracks.insert(version.track.toStdString());
  tracks.insert(voicedTracks_.begin(), voicedTracks_.end());
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const auto& track : tracks) {
    ClipPlayerPlugin* player = host_.playerOf ? host_.playerOf(track) : nullptr;
    if (player == nullptr) continue;
    if (const auto n = player->takeFailedReads(); n != 0) out.emplace_back(track, n);
  }
  return out;
}

protocol::Result ClipSlots::playable(const protocol::Graph& graph) const {
  for (const auto& clip : graph.clips) {
    const auto version = versionOf(clip);
    if (!version) continue;
    const auto it = slots_.find(*version);
    if (it == slots_.end() || !it->second.voice) {
      return protocol::failure("Cannot read " +
                               std::get<protocol::AudioContent>(clip.content).file.path);
    }
  }
  return {};
}

}  // namespace velk::engine
