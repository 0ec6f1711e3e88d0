#include "velk/gui/text/font_registry.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "velk/base/assert.hpp"

namespace velk::gui::text {

struct FontRegistry::Face {
  std::vector<std::byte> bytes;
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  FaceInfo info;
  FaceMetrics metrics;
  std::unordered_map<GlyphId, PathData> outlines;

  ~Face() {
    if (hb) hb_font_destroy(hb);
    if (ft) FT_Done_Face(ft);
  }
};

namespace {

FT_Library ft_library(void* p) { return static_cast<FT_Library>(p); }

std::string chain_key(const Font& font) {
  std::string key = font.family;
  for (const auto& f : font.fallbacks) key += "\x1f" + f;
  key += "\x1e" + std::to_string(font.weight) + (font.italic ? "i" : "");
  return key;
}

// Collects an outline in font units.
struct OutlineSink {
  PathData path;
  bool open = false;
  static Point pt(const FT_Vector* v) {
    return {static_cast<float>(v->x), static_cast<float>(v->y)};
  }
  static OutlineSink& of(void* user) { return *static_cast<OutlineSink*>(user); }
};

int move_to(const FT_Vector* to, void* user) {
  auto& s = OutlineSink::of(user);
  if (s.open) s.path.close();
  s.path.move_to(OutlineSink::pt(to));
  s.open = true;
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  OutlineSink::of(user).path.line_to(OutlineSink::pt(to));
  return 0;
}
int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
  OutlineSink::of(user).path.quad_to(OutlineSink::pt(c), OutlineSink::pt(to));
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  OutlineSink::of(user).path.cubic_to(OutlineSink::pt(c1), OutlineSink::pt(c2),
                                      OutlineSink::pt(to));
  return 0;
}

struct FcMatch {
  std::string file;
  int index = 0;
};

std::optional<FcMatch> fc_match(FcPattern* pattern) {
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::optional<FcMatch> out;
  if (match) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      out = FcMatch{reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return out;
}

FcPattern* fc_pattern(int weight, bool italic) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  return p;
}

}  // namespace

FontRegistry::FontRegistry() {
  FT_Library lib = nullptr;
  VELK_ASSERT(FT_Init_FreeType(&lib) == 0, "FreeType could not be started.");
  library_ = lib;
  FcInit();
}

FontRegistry::~FontRegistry() {
  faces_.clear();
  FT_Done_FreeType(ft_library(library_));
}

std::expected<FaceId, std::string> FontRegistry::add_font(std::span<const std::byte> data) {
  auto face = std::make_unique<Face>();
  face->bytes.assign(data.begin(), data.end());
  if (FT_New_Memory_Face(ft_library(library_), reinterpret_cast<const FT_Byte*>(face->bytes.data()),
                         static_cast<FT_Long>(face->bytes.size()), 0, &face->ft) != 0 ||
      !FT_IS_SCALABLE(face->ft)) {
    return std::unexpected("The font data could not be read as a scalable font.");
  }
  face->info.family = face->ft->family_name ? face->ft->family_name : "";
  face->info.italic = (face->ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_OS2))) {
    face->info.weight = os2->usWeightClass;
  } else {
    face->info.weight = (face->ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  }
  face->metrics = {static_cast<float>(face->ft->units_per_EM),
                   static_cast<float>(face->ft->ascender),
                   static_cast<float>(-face->ft->descender)};
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face->bytes.data()),
                                   static_cast<unsigned>(face->bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hb_face = hb_face_create(blob, 0);
  face->hb = hb_font_create(hb_face);
  hb_face_destroy(hb_face);
  hb_blob_destroy(blob);
  const int upem = static_cast<int>(face->ft->units_per_EM);
  hb_font_set_scale(face->hb, upem, upem);
  faces_.push_back(std::move(face));
  chains_.clear();
  return static_cast<FaceId>(faces_.size() - 1);
}

std::optional<FaceId> FontRegistry::load_file(const std::string& path, int index) {
  const std::string key = path + "#" + std::to_string(index);
  if (auto it = files_.find(key); it != files_.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Font collections: only the first face is read from memory here; that is
  // what fontconfig returns for the families we ask for.
  if (index != 0) return std::nullopt;
  auto id = add_font(std::as_bytes(std::span(raw)));
  if (!id) return std::nullopt;
  files_.emplace(key, *id);
  return *id;
}

std::optional<FaceId> FontRegistry::registered(std::string_view family, int weight,
                                               bool italic) const {
  std::optional<FaceId> best;
  int best_distance = 0;
  for (FaceId id = 0; id < faces_.size(); ++id) {
    const FaceInfo& info = faces_[id]->info;
    if (info.family != family || info.italic != italic) continue;
    const int distance = std::abs(info.weight - weight);
    if (!best || distance < best_distance) {
      best = id;
      best_distance = distance;
    }
  }
  return best;
}

std::optional<FaceId> FontRegistry::system_family(const std::string& family, int weight,
                                                  bool italic) {
  FcPattern* p = fc_pattern(weight, italic);
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  auto match = fc_match(p);
  if (!match) return std::nullopt;
  return load_file(match->file, match->index);
}

const std::vector<FaceId>& FontRegistry::chain(const Font& font) {
  const std::string key = chain_key(font);
  if (auto it = chains_.find(key); it != chains_.end()) return it->second;
  std::vector<FaceId> faces;
  auto add = [&](std::optional<FaceId> id) {
    if (id && std::find(faces.begin(), faces.end(), *id) == faces.end()) faces.push_back(*id);
  };
  add(registered(font.family, font.weight, font.italic));
  if (faces.empty()) add(system_family(font.family, font.weight, font.italic));
  for (const std::string& fallback : font.fallbacks) {
    auto own = registered(fallback, font.weight, font.italic);
    add(own ? own : system_family(fallback, font.weight, font.italic));
  }
  if (faces.empty()) add(system_family("sans-serif", font.weight, font.italic));
  return chains_.emplace(key, std::move(faces)).first->second;
}

std::optional<FaceId> FontRegistry::face_for_char(char32_t c, int weight) {
  const auto key = std::pair{c, weight};
  if (auto it = char_fallbacks_.find(key); it != char_fallbacks_.end()) return it->second;
  FcPattern* p = fc_pattern(weight, false);
  FcCharSet* set = FcCharSetCreate();
  FcCharSetAddChar(set, static_cast<FcChar32>(c));
  FcPatternAddCharSet(p, FC_CHARSET, set);
  FcCharSetDestroy(set);
  std::optional<FaceId> found;
  if (auto match = fc_match(p)) {
    auto id = load_file(match->file, match->index);
    if (id && has_glyph(*id, c)) found = id;
  }
  char_fallbacks_.emplace(key, found);
  return found;
}

bool FontRegistry::has_glyph(FaceId face, char32_t c) const {
  return FT_Get_Char_Index(faces_.at(face)->ft, static_cast<FT_ULong>(c)) != 0;
}

const FaceMetrics& FontRegistry::metrics(FaceId face) const { return faces_.at(face)->metrics; }
const FaceInfo& FontRegistry::info(FaceId face) const { return faces_.at(face)->info; }
void* FontRegistry::hb_font(FaceId face) const { return faces_.at(face)->hb; }

const PathData& FontRegistry::outline(FaceId face, GlyphId glyph) {
  Face& f = *faces_.at(face);
  if (auto it = f.outlines.find(glyph); it != f.outlines.end()) return it->second;
  OutlineSink sink;
  if (FT_Load_Glyph(f.ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
      f.ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_Funcs funcs{};
    funcs.move_to = move_to;
    funcs.line_to = line_to;
    funcs.conic_to = conic_to;
    funcs.cubic_to = cubic_to;
    FT_Outline_Decompose(&f.ft->glyph->outline, &funcs, &sink);
    if (sink.open) sink.path.close();
  }
  return f.outlines.emplace(glyph, std::move(sink.path)).first->second;
}

}  // namespace velk::gui::text
