// Decoding and encoding speed of the control protocol on a large song.
#include <benchmark/benchmark.h>

#include <string>

#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/messages.hpp"

namespace velk::engine::protocol {
namespace {

// A song of `tracks` MIDI tracks, each with one clip of 256 notes and two
// devices with 16 parameters each.
Command bigLoad(int tracks) {
  GraphLoad load;
  load.revision = 1;
  load.graph.song = Song{.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
  for (int t = 0; t < tracks; ++t) {
    const std::string id = "track-" + std::to_string(t);
    TrackNode track;
    track.id = id;
    track.kind = TrackKind::Midi;
    track.chain = {id + "-synth", id + "-eq"};
    load.graph.tracks.push_back(track);
    MidiContent midi;
    for (int n = 0; n < 256; ++n) {
      ClipNote note;
      note.id = id + "-n" + std::to_string(n);
      note.pitch = 36 + n % 48;
      note.velocity = 100;
      note.start = n * 0.25;
      note.length = 0.25;
      midi.notes.push_back(note);
    }
    load.graph.clips.push_back(ClipNode{.id = id + "-clip",
                                        .track = id,
                                        .placement = ArrangementPlacement{.start = 0},
                                        .length = 64,
                                        .content = midi});
    for (const char* suffix : {"-synth", "-eq"}) {
      DeviceNode device;
      device.id = id + suffix;
      device.processor = BuiltinProcessor{.type = BuiltinType::Synth};
      for (int p = 0; p < 16; ++p) device.params["param" + std::to_string(p)] = p * 0.1;
      load.graph.devices.push_back(device);
    }
  }
  return Command{.id = 1, .body = load};
}

void BM_DecodeGraphLoad(benchmark::State& state) {
  const std::string text = encode(bigLoad(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    Command command;
    benchmark::DoNotOptimize(decode(text, command));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeGraphLoad)->Arg(8)->Arg(64);

void BM_EncodeGraphLoad(benchmark::State& state) {
  const Command command = bigLoad(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(encode(command));
}
BENCHMARK(BM_EncodeGraphLoad)->Arg(8)->Arg(64);

void BM_EncodeTransportState(benchmark::State& state) {
  const Message message = TransportState{.playing = true,
                                         .recording = false,
                                         .beat = 17.25,
                                         .loop = Loop{.start = 16, .length = 8},
                                         .metronome = true,
                                         .timeUs = 123456789,
                                         .generation = 4};
  for (auto _ : state) benchmark::DoNotOptimize(encode(message));
}
BENCHMARK(BM_EncodeTransportState);

}  // namespace
}  // namespace velk::engine::protocol
