#pragma once
// FontRegistry: the faces text is shaped and drawn with.
//
// Faces are registered from memory (the program's own fonts) or found through
// fontconfig (fallbacks by family name, and a last resort that covers the
// character asked for). A font description names a family, fallback families
// in order, a weight and OpenType features; resolving it gives the chain of
// faces tried for each character. Glyph outlines are read by glyph id (not by
// character, so shaped glyphs and OpenType alternates draw right) and cached.
// UI thread only.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/gui/path.hpp"

namespace velk::gui::text {

using FaceId = std::uint32_t;
using GlyphId = std::uint32_t;

struct FontFeature {
  std::string tag{};  // four letters, such as "tnum"
  std::uint32_t value = 1;
  friend bool operator==(const FontFeature&, const FontFeature&) = default;
};

struct Font {
  std::string family{};
  std::vector<std::string> fallbacks{};
  std::vector<FontFeature> features{};
  int weight = 400;
  bool italic = false;
  friend bool operator==(const Font&, const Font&) = default;
};

// Vertical metrics in font units; ascent up, descent down (both positive).
struct FaceMetrics {
  float units_per_em = 1000;
  float ascent = 0;
  float descent = 0;
};

struct FaceInfo {
  std::string family{};
  int weight = 400;
  bool italic = false;
};

class FontRegistry {
 public:
  FontRegistry();
  ~FontRegistry();
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  // Registers a font file's bytes (copied); family, weight and slant are read
  // from the font itself.
  std::expected<FaceId, std::string> add_font(std::span<const std::byte> data);

  // The faces to try for a description, best first: the family (nearest
  // weight among registered faces, else fontconfig's match), then each
  // fallback family found. Never empty while any face can be loaded.
  const std::vector<FaceId>& chain(const Font& font);
  // A system face that has the character, for text no face of the chain covers.
  std::optional<FaceId> face_for_char(char32_t c, int weight);

  bool has_glyph(FaceId face, char32_t c) const;
  const FaceMetrics& metrics(FaceId face) const;
  const FaceInfo& info(FaceId face) const;
  // The glyph's outline in font units, y pointing up.
  const PathData& outline(FaceId face, GlyphId glyph);
  // Internal: the HarfBuzz font (hb_font_t*) of a face, for the shaper.
  void* hb_font(FaceId face) const;

 private:
  struct Face;
  std::optional<FaceId> load_file(const std::string& path, int index);
  std::optional<FaceId> registered(std::string_view family, int weight, bool italic) const;
  std::optional<FaceId> system_family(const std::string& family, int weight, bool italic);

  void* library_ = nullptr;  // FT_Library
  std::vector<std::unique_ptr<Face>> faces_;
  std::map<std::string, FaceId> files_;  // "path#index" of loaded system faces
  std::map<std::string, std::vector<FaceId>> chains_;
  std::map<std::pair<char32_t, int>, std::optional<FaceId>> char_fallbacks_;
};

}  // namespace velk::gui::text
