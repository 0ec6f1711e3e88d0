// The application's side of the engine protocol's JSON, side by side with
// the song model's JSON on the same bytes: encoding a "graph.load" of a big
// song and small commands, and decoding small engine messages. Compare the
// bytes per second of each protocol figure with the model figure next to it.

#include <benchmark/benchmark.h>

#include <string>
#include <velk/engine_protocol/messages/commands.hpp>
#include <velk/engine_protocol/messages/engine_message.hpp>
#include <velk/model/json.hpp>

namespace {

namespace msg = velk::engine_protocol::messages;
namespace model_json = velk::model::json;

// A song of `tracks` MIDI tracks, each with one clip of 256 notes and two
// built-in devices with 16 parameters each (the engine's benchmark song).
msg::CommandBody big_load(int tracks) {
  msg::command::GraphLoad load;
  load.revision = 1;
  for (int t = 0; t < tracks; ++t) {
    const std::string id = "track-" + std::to_string(t);
    msg::TrackNode track;
    track.id = id;
    track.kind = msg::TrackKind::Midi;
    track.chain = {id + "-synth", id + "-eq"};
    load.graph.tracks.push_back(track);
    msg::MidiContent midi;
    for (int n = 0; n < 256; ++n) {
      msg::ClipNote note;
      note.id = id + "-n" + std::to_string(n);
      note.pitch = static_cast<std::uint64_t>(36 + n % 48);
      note.velocity = 100;
      note.start = n * 0.25;
      note.length = 0.25;
      midi.notes.push_back(note);
    }
    msg::ClipNode clip;
    clip.id = id + "-clip";
    clip.track = id;
    clip.length = 64;
    clip.content.v = std::move(midi);
    load.graph.clips.push_back(std::move(clip));
    for (const char* suffix : {"-synth", "-eq"}) {
      msg::DeviceNode device;
      device.id = id + suffix;
      device.processor.v = msg::BuiltinProcessor{msg::BuiltinType::Synth};
      for (int p = 0; p < 16; ++p) device.params["param" + std::to_string(p)] = p * 0.1;
      load.graph.devices.push_back(std::move(device));
    }
  }
  return msg::CommandBody{std::move(load)};
}

const std::string kTransportState =
    R"({"type":"transport.state","playing":true,"recording":false,"beat":17.25,)"
    R"("loop":{"start":16.0,"length":8.0},"metronome":true,"timeUs":123456789,"generation":4})";
const std::string kReply = R"({"type":"reply","id":42,"error":null})";

void BM_AppEncodeGraphLoad(benchmark::State& state) {
  const auto load = big_load(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = msg::encode_command(load, 1);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_AppEncodeGraphLoad)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ModelParseGraphLoad(benchmark::State& state) {
  const std::string text = msg::encode_command(big_load(static_cast<int>(state.range(0))), 1);
  for (auto _ : state) {
    auto j = model_json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ModelParseGraphLoad)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ModelWriteGraphLoad(benchmark::State& state) {
  const std::string text = msg::encode_command(big_load(static_cast<int>(state.range(0))), 1);
  const auto j = *model_json::parse(text);
  for (auto _ : state) {
    std::string out = j.write();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ModelWriteGraphLoad)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_AppEncodeTransportSeek(benchmark::State& state) {
  const msg::CommandBody seek{msg::command::TransportSeek{17.25}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = msg::encode_command(seek, 7);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_AppEncodeTransportSeek);

void BM_AppDecodeSmall(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto m = msg::decode_engine_message(text);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_AppDecodeSmall, transport_state, kTransportState);
BENCHMARK_CAPTURE(BM_AppDecodeSmall, reply, kReply);

void BM_ModelParseSmall(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto j = model_json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ModelParseSmall, transport_state, kTransportState);
BENCHMARK_CAPTURE(BM_ModelParseSmall, reply, kReply);

void BM_ModelWriteSmall(benchmark::State& state) {
  const auto j = *model_json::parse(kTransportState);
  for (auto _ : state) {
    std::string out = j.write();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransportState.size()));
}
BENCHMARK(BM_ModelWriteSmall);

}  // namespace
