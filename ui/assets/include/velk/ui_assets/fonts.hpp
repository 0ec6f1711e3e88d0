#pragma once
// The UI typeface's three faces, as the TrueType files the program carries.
#include <cstddef>
#include <span>

namespace velk::ui_assets {

std::span<const std::byte> archivo_regular();   // weight 400
std::span<const std::byte> archivo_medium();    // weight 500
std::span<const std::byte> archivo_semibold();  // weight 600

}  // namespace velk::ui_assets
