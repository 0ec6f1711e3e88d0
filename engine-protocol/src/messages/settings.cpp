#include <array>
#include <velk/engine_protocol/messages/settings.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::messages {

namespace bj = boost::json;
using namespace json::record;

namespace {

constexpr std::array<std::string_view, 3> kClickSounds = {"classic", "click", "wood"};
constexpr std::array<std::string_view, 3> kDithers = {"none", "rectangular", "triangular"};

json::Result<ClickSound> read_sound(const bj::value& v) {
  return read_enum<ClickSound>(v, kClickSounds);
}

json::Result<Dither> read_dither(const bj::value& v) { return read_enum<Dither>(v, kDithers); }

}  // namespace

std::string_view name(ClickSound s) { return kClickSounds[static_cast<std::size_t>(s)]; }
std::string_view name(Dither d) { return kDithers[static_cast<std::size_t>(d)]; }

void write_json(json::Writer& w, const ClickSettings& x) {
  w.begin_object();
  w.key("sound");
  w.string(name(x.sound));
  w.key("division");
  w.uint(x.division);
  w.key("countIn");
  w.uint(x.countIn);
  w.key("recordOnly");
  w.boolean(x.recordOnly);
  w.key("volume");
  w.uint(x.volume);
  if (x.cueOutput) {
    w.key("cueOutput");
    w.uint(*x.cueOutput);
  }
  w.end_object();
}

void write_json(json::Writer& w, const WavOptions& x) {
  w.begin_object();
  w.key("rate");
  w.uint(x.rate);
  w.key("depth");
  w.uint(x.depth);
  w.key("dither");
  w.string(name(x.dither));
  w.key("mono");
  w.boolean(x.mono);
  w.key("normalize");
  w.boolean(x.normalize);
  w.key("asLoop");
  w.boolean(x.asLoop);
  w.end_object();
}

json::Result<ClickSettings> read_click_settings(const bj::value& v) {
  static const std::array<Field<ClickSettings>, 6> fields = {
      VELK_FIELD(ClickSettings, sound, "sound", Required, read_sound),
      VELK_FIELD(ClickSettings, division, "division", Required, u8),
      VELK_FIELD(ClickSettings, countIn, "countIn", Required, u8),
      VELK_FIELD(ClickSettings, recordOnly, "recordOnly", Required, flag),
      VELK_FIELD(ClickSettings, volume, "volume", Required, u8),
      VELK_FIELD(ClickSettings, cueOutput, "cueOutput", Optional, nullable<u64>),
  };
  return read(v, fields, "struct ClickSettings");
}

json::Result<WavOptions> read_wav_options(const bj::value& v) {
  static const std::array<Field<WavOptions>, 6> fields = {
      VELK_FIELD(WavOptions, rate, "rate", Required, u32),
      VELK_FIELD(WavOptions, depth, "depth", Required, u8),
      VELK_FIELD(WavOptions, dither, "dither", Required, read_dither),
      VELK_FIELD(WavOptions, mono, "mono", Required, flag),
      VELK_FIELD(WavOptions, normalize, "normalize", Required, flag),
      VELK_FIELD(WavOptions, asLoop, "asLoop", Required, flag),
  };
  return read(v, fields, "struct WavOptions");
}

json::Result<ClickSettings> read_click_settings_text(std::string_view text) {
  VELK_TRY(auto v, json::parse_strict(text));
  return read_click_settings(v);
}

json::Result<WavOptions> read_wav_options_text(std::string_view text) {
  VELK_TRY(auto v, json::parse_strict(text));
  return read_wav_options(v);
}

}  // namespace velk::engine_protocol::messages
