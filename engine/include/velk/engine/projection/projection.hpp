#pragma once
// The projection: keeps the playback model (the core Edit) in step with the
// accepted engine graph. One sync pass brings the song, the tracks with their
// fixed plug-ins, the device chains, the sends and the plug-in order in line
// with the graph, and restarts playback when the structure changed.
//
// Everything here runs on the message thread. The audio thread keeps playing
// the previous playback graph until the pass restarts playback.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velk/engine/clips/clip_slots.hpp"
#include "velk/engine/compensation/paths.hpp"
#include "velk/engine/core/plugin.hpp"
#include "velk/engine/playback/bar_clock.hpp"
#include "velk/engine/playback/next_bar.hpp"
#include "velk/engine/playback/versions.hpp"
#include "velk/engine/projection/meter_cells.hpp"
#include "velk/engine/projection/switched.hpp"
#include "velk/engine/protocol/graph.hpp"
#include "velk/engine/protocol/host_time.hpp"
#include "velk/engine/protocol/messages.hpp"

namespace velk::engine {

namespace core {
class Edit;
class AudioTrack;
}  // namespace core

// The text of an id up to its first newline: the device itself, without the
// stage suffix of a second instance or the route mark of a send target.
std::string_view baseOf(std::string_view id);

// Device id to the id of the track whose chain lists it; a later track that
// lists the same entry wins.
std::map<std::string, std::string> ownersOf(const protocol::Graph& graph);

// map[id] when present, else id.
std::string seatOf(const std::map<std::string, std::string>& seats, const std::string& id);

// Built-in devices whose instance may serve another id of the same chain:
// the utility and the DSP devices other than the limiter and the clipper.
bool isSeatable(const protocol::DeviceNode& device);

// Whether two processors name the same plug-in or built-in type.
bool sameProcessor(const protocol::Processor& a, const protocol::Processor& b);

// The type name under which a built-in device type is registered
// ("velkUtility", "velkEq", ...).
std::string builtinTypeName(protocol::BuiltinType type);

// Per track id, the muted-row masks (rows 0 to 63, rows 64 to 127) handed to
// the frames of that track's devices during an offline render.
using RowMasks = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

class Projection {
 public:
  using Sink = std::function<void(const protocol::Message&)>;

  // One send chain of a track: the send level, its padding, the aux send and
  // the tap that restores the track's signal after the send.
  struct RouteSlot {
    core::Plugin::Ptr fader;
    core::Plugin::Ptr delay;
    core::Plugin::Ptr send;
    core::Plugin::Ptr restore;
  };

  // Slots are moved, never copied: a copy would hold the track's plug-ins
  // a second time and keep them alive after the slot lets them go.
  struct TrackSlot {
    TrackSlot() = default;
    TrackSlot(TrackSlot&&) noexcept = default;
    TrackSlot& operator=(TrackSlot&&) noexcept = default;
    TrackSlot(const TrackSlot&) = delete;
    TrackSlot& operator=(const TrackSlot&) = delete;

    protocol::TrackNode node;  // as last projected
    core::AudioTrack* track = nullptr;
    core::Plugin::Ptr clipPlayer;
    core::Plugin::Ptr sequencer;
    core::Plugin::Ptr fader;
    core::Plugin::Ptr meter;
    core::Plugin::Ptr auxReturn;  // while the track has a bus
    core::Plugin::Ptr returnDelay;
    core::Plugin::Ptr outputDelay;
    core::Plugin::Ptr tap;                    // while the track has routes
    std::map<std::string, RouteSlot> routes;  // by send target text
    core::Plugin::Ptr routeFader;             // while a send's target begins with a newline
  };

  struct DeviceSlot {
    DeviceSlot() = default;
    DeviceSlot(DeviceSlot&&) noexcept = default;
    DeviceSlot& operator=(DeviceSlot&&) noexcept = default;
    DeviceSlot(const DeviceSlot&) = delete;
    DeviceSlot& operator=(const DeviceSlot&) = delete;

    protocol::DeviceNode node;  // its id is the seat's base
    std::string trackId;
    core::Plugin::Ptr plugin;  // null when the device could not be made
    bool stagedOnly = false;
    HostedPublication hosted;  // a hosted plug-in's published states
  };

  // The projection publishes the song timing to `clock` and frees what the
  // audio thread may still read by the clock's block counter; the clock must
  // outlive it.
  Projection(core::Edit& edit, Sink sink, BarClock& clock);
  ~Projection();
  Projection(const Projection&) = delete;
  Projection& operator=(const Projection&) = delete;

  // One pass over the accepted graph and the next-bar updates staged on it;
  // returns the build counter after it.
  std::uint64_t sync(const Staging& staging, const RowMasks& rows = {});
  // A pass over the accepted graph with nothing staged.
  std::uint64_t sync(const protocol::Graph& accepted, const RowMasks& rows = {});

  std::uint64_t build() const noexcept { return build_; }
  const protocol::Song& song() const noexcept { return song_; }
  const std::map<std::string, TrackSlot>& tracks() const noexcept { return tracks_; }
  const std::map<std::string, DeviceSlot>& devices() const noexcept { return devices_; }
  const std::set<std::string>& failedTracks() const noexcept { return failedTracks_; }
  const std::map<std::string, int>& buses() const noexcept { return buses_; }
  // The accepted graph's tracks that have a track slot, in graph order.
  const std::vector<std::string>& meteredTracks() const noexcept { return meteredTracks_; }
  // The graph of the last pass, as projected.
  const protocol::Graph& projected() const noexcept { return projected_; }

  // Success when the projected graph can be played as asked, else the
  // sentence that says why not (a track the engine could not add, a device
  // that could not be made, a clip file that cannot be read).
  protocol::Result playable() const;

  ClipSlots& clips() noexcept { return clips_; }
  Retirer& retirer() noexcept { return retirer_; }
  // The number of leading staged updates of the last pass that the audio
  // thread switches in by itself.
  std::size_t switchable() const noexcept { return switchable_; }
  const VersionSlot<SongTiming>& songTiming() const noexcept { return songTiming_; }

  // The meters layout: the meter of every projected track in graph order,
  // then the meter cells of the graph's built-in devices in id order.
  std::vector<LayoutMeter> meters() const;
  const MeterCells& meterCells() const noexcept { return meterCells_; }
  // How long `graph` keeps sounding after its last note, in seconds, by the
  // tails of the projection's devices.
  double computeIdleTail(const protocol::Graph& graph) const;
  // The latency in seconds of the device of seat `seat`: its plug-in's, once
  // made, while `graph` has a device of the seat's base id; else 0.
  double deviceLatency(const std::string& seat, const protocol::Graph& graph) const;

 private:
  void syncSong(const protocol::Song& song);
  void syncTracks(protocol::Graph& graph, const std::map<std::string, std::string>& owners);
  void syncDevices(const protocol::Graph& graph, const std::map<std::string, std::string>& owners);
  void syncRoutes(TrackSlot& slot);
  void syncOrder(TrackSlot& slot);
  // Publishes every consumer's frames from the plans of the pass: plans[0]
  // for the accepted graph, plans[i + 1] for staged update i, of which the
  // first `switchable` are switched in by the audio thread.
  void publishSwitches(const Staging& staging, const std::vector<Switched>& plans,
                       const Gates& gates, std::size_t switchable);
  // A track fader's fresh set, replacing a playing instance that renders
  // other frames when fired stages meet a pending restart.
  void publishFader(TrackSlot& slot, Versions<FaderFrame>&& fresh, bool fired);
  KeepOlderContext keepOlderContext(bool fired) const;

  // A fixed track device by type id; null when this engine has no such type.
  core::Plugin::Ptr create(const char* typeName);
  core::Plugin::Ptr loadDevice(const protocol::DeviceNode& node);
  // Tells the app how a built-in device's load ended: "device.status" ready
  // with its latency, then its "device.params" and an "unknown-param" error
  // per parameter its type does not have; or failed with the reason.
  void announceLoad(const DeviceSlot& slot);
  void send(protocol::Message message);
  // Gives a device made here the bar clock it switches its frames by.
  void setClockOf(core::Plugin& plugin);
  // Gives a device of `node` its meter from the device's meter cell.
  void setMeterOf(core::Plugin& plugin, const protocol::DeviceNode& node);
  // Drops the meter cells of devices that no slot holds any more.
  void forgetMeters();
  // Whether staging an update turned `before` into `after` in a way the
  // audio thread cannot switch: a routing cycle or moved path delays, with
  // the latencies of the devices `accepted` has.
  bool movesLatency(const protocol::Graph& accepted, const protocol::Graph& before,
                    const protocol::Graph& after) const;
  void error(std::string code, std::string message, protocol::TargetKind kind, std::string id);

  core::Edit& edit_;
  Sink sink_;
  std::uint64_t build_ = 0;
  bool structureChanged_ = false;
  protocol::Song song_{.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
  std::map<std::string, TrackSlot> tracks_;
  std::set<std::string> failedTracks_;
  std::map<std::string, DeviceSlot> devices_;
  std::map<std::string, int> buses_;
  std::vector<std::string> meteredTracks_;
  // The graph's built-in devices, in id order, whose cells the layout lists.
  std::vector<std::string> meteredDevices_;
  MeterCells meterCells_{protocol::hostTime};
  protocol::Graph projected_;
  BarClock& clock_;
  Retirer retirer_;
  VersionSlot<SongTiming> songTiming_;
  std::size_t switchable_ = 0;
  // The clip versions that had gates in the last publication.
  std::unordered_set<ClipVersion, ClipVersion::Hash> gateVersions_;
  ClipSlots clips_;
};

}  // namespace velk::engine
