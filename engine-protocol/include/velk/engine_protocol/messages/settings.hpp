#pragma once
// Metronome settings and WAV render options: sent to the engine and kept in
// the personal settings file, in one JSON form.

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string_view>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::messages {

enum class ClickSound : std::uint8_t { Classic, Click, Wood };
std::string_view name(ClickSound s);

struct ClickSettings {
  ClickSound sound = ClickSound::Classic;
  std::uint8_t division = 4;
  std::uint8_t countIn = 1;
  bool recordOnly = false;
  std::uint8_t volume = 70;
  std::optional<std::uint64_t> cueOutput{};
  friend bool operator==(const ClickSettings&, const ClickSettings&) = default;
};

enum class Dither : std::uint8_t { None, Rectangular, Triangular };
std::string_view name(Dither d);

struct WavOptions {
  std::uint32_t rate = 48000;
  std::uint8_t depth = 24;
  Dither dither = Dither::Triangular;
  bool mono = false;
  bool normalize = false;
  bool asLoop = false;
  friend bool operator==(const WavOptions&, const WavOptions&) = default;
};

void write_json(json::Writer& w, const ClickSettings& x);
void write_json(json::Writer& w, const WavOptions& x);

json::Result<ClickSettings> read_click_settings(const boost::json::value& v);
json::Result<WavOptions> read_wav_options(const boost::json::value& v);
// From JSON text, read strictly (repeated keys refused).
json::Result<ClickSettings> read_click_settings_text(std::string_view text);
json::Result<WavOptions> read_wav_options_text(std::string_view text);

}  // namespace velk::engine_protocol::messages
