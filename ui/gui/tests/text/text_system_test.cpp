#include "velk/gui/text/text_system.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/ui_assets/fonts.hpp"

namespace {

using velk::gui::text::Font;
using velk::gui::text::FontFeature;
using velk::gui::text::TextSystem;

Font archivo(int weight = 400, bool tabular = true) {
  Font f{.family = "Archivo",
         .fallbacks = {"Helvetica Neue", "Arial", "Apple Symbols"},
         .weight = weight};
  if (tabular) f.features.push_back(FontFeature{"tnum", 1});
  return f;
}

class TextSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto data : {velk::ui_assets::archivo_regular(), velk::ui_assets::archivo_medium(),
                      velk::ui_assets::archivo_semibold()}) {
      ASSERT_TRUE(text.fonts().add_font(data).has_value());
    }
  }
  TextSystem text;
};

TEST_F(TextSystemTest, TheThreeFacesRegisterAsOneFamilyAndWeightsPickTheirFace) {
  for (int weight : {400, 500, 600}) {
    SCOPED_TRACE(weight);
    const auto& chain = text.fonts().chain(archivo(weight));
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(text.fonts().info(chain.front()).family, "Archivo");
    EXPECT_EQ(text.fonts().info(chain.front()).weight, weight);
  }
  const std::vector<std::byte> junk(64, std::byte{7});
  EXPECT_EQ(text.fonts().add_font(junk).error(),
            "The font data could not be read as a scalable font.");
}

TEST_F(TextSystemTest, TabularDigitsGiveEveryNumberOfTheSameLengthTheSameWidth) {
  for (float size : {11.f, 13.5f, 24.f}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(text.text_width("10", archivo(), size), text.text_width("88", archivo(), size));
    EXPECT_EQ(text.text_width("1.250", archivo(), size), text.text_width("9.999", archivo(), size));
  }
  // Archivo's default figures are proportional: the feature is what does it.
  EXPECT_NE(text.text_width("10", archivo(400, false), 13),
            text.text_width("88", archivo(400, false), 13));
}

TEST_F(TextSystemTest, WidthsScaleWithSizeAndEmptyTextMeasuresZero) {
  EXPECT_EQ(text.text_width("", archivo(), 13), 0);
  const float small = text.text_width("Arrangement", archivo(), 12);
  EXPECT_GT(small, 0);
  EXPECT_NEAR(text.text_width("Arrangement", archivo(), 24), 2 * small, 1e-3);
  EXPECT_GT(text.text_width("Arrangement", archivo(600), 12), small) << "SemiBold is wider";
}

TEST_F(TextSystemTest, CharactersArchivoLacksComeFromAFallbackFace) {
  auto line = text.layout_line("ok \u2713", archivo(), 13);
  ASSERT_EQ(line->glyphs.size(), 4u);
  const auto archivo_face = text.fonts().chain(archivo()).front();
  EXPECT_EQ(line->glyphs[0].face, archivo_face);
  EXPECT_NE(line->glyphs[3].face, archivo_face);
  EXPECT_NE(line->glyphs[3].id, 0u) << "a real glyph, not the missing-glyph box";
  EXPECT_FALSE(text.fonts().outline(line->glyphs[3].face, line->glyphs[3].id).empty());
}

TEST_F(TextSystemTest, TruncationEndsInAnEllipsisWithinTheWidth) {
  const std::string label = "Master Bus Compressor";
  const float full = text.text_width(label, archivo(), 13);
  struct Row {
    float max_width;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {full, label},
      {full + 10, label},
      {1, "\u2026"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.max_width);
    EXPECT_EQ(text.truncate(label, archivo(), 13, row.max_width)->text, row.expected);
  }
  for (float width : {full * 0.75f, full / 2, full / 4}) {
    SCOPED_TRACE(width);
    auto cut = text.truncate(label, archivo(), 13, width);
    EXPECT_LE(cut->width, width);
    ASSERT_GT(cut->text.size(), 3u);
    EXPECT_EQ(cut->text.substr(cut->text.size() - 3), "\u2026");
    const std::string kept = cut->text.substr(0, cut->text.size() - 3);
    EXPECT_EQ(label.substr(0, kept.size()), kept);
    EXPECT_GT(text.text_width(kept + label[kept.size()] + "\u2026", archivo(), 13), width)
        << "one more character would not fit";
  }
}

TEST_F(TextSystemTest, WrappingBreaksAtSpacesWithinTheWidth) {
  const std::string paragraph = "The quick brown fox jumps over the lazy dog";
  const float width = text.text_width("The quick brown", archivo(), 13) + 1;
  auto lines = text.wrap(paragraph, archivo(), 13, width);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->text, "The quick brown");
  EXPECT_EQ(lines[1]->text, "fox jumps over");
  EXPECT_EQ(lines[2]->text, "the lazy dog");
  for (const auto& l : lines) EXPECT_LE(l->width, width);
  // A word longer than the width keeps its own line; newlines always break.
  auto narrow = text.wrap("Supercalifragilistic a\nb", archivo(), 13, 20);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[0]->text, "Supercalifragilistic");
  EXPECT_EQ(narrow[1]->text, "a");
  EXPECT_EQ(narrow[2]->text, "b");
}

TEST_F(TextSystemTest, TheLineCacheKeepsLinesUsedInTheLastFrame) {
  auto first = text.layout_line("Tempo", archivo(), 13);
  EXPECT_EQ(text.layout_line("Tempo", archivo(), 13), first);
  text.finish_frame();
  EXPECT_EQ(text.layout_line("Tempo", archivo(), 13), first) << "used one frame ago";
  text.finish_frame();
  text.finish_frame();
  EXPECT_NE(text.layout_line("Tempo", archivo(), 13), first) << "unused for a whole frame";
}

}  // namespace
