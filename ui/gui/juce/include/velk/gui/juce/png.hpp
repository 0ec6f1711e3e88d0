#pragma once
// Rendering a display list to an image or a PNG file with JUCE's software
// renderer: no display and no running message loop. Call from the message
// thread, or from a program that has none (tests, tools).
#include <juce_graphics/juce_graphics.h>

#include <expected>
#include <filesystem>
#include <string>

#include "velk/gui/assets.hpp"
#include "velk/gui/scene.hpp"
#include "velk/gui/text/font_registry.hpp"

namespace velk::gui::juce {

// An ARGB image of size × scale device pixels, cleared to `background`.
::juce::Image render_to_image(const DisplayList& list, Size size, float scale,
                              text::FontRegistry& fonts, const AssetSource* assets,
                              Rgba background = {1, 1, 1, 1});

// Writes the PNG through a temporary file and a rename.
std::expected<void, std::string> write_png(const ::juce::Image& image,
                                           const std::filesystem::path& out);

std::expected<void, std::string> render_to_png(const DisplayList& list, Size size, float scale,
                                               text::FontRegistry& fonts, const AssetSource* assets,
                                               const std::filesystem::path& out);

}  // namespace velk::gui::juce
