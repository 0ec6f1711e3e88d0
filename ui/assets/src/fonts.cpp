#include "velk/ui_assets/fonts.hpp"

// The font files are assembled into read-only data as they are, byte for byte.
#define VELK_EMBED(name, file)                 \
  __asm__(".section .rodata." #name            \
          ",\"a\",@progbits\n"                 \
          ".balign 16\n"                       \
          ".global " #name "_begin\n" #name    \
          "_begin:\n"                          \
          ".incbin \"" VELK_FONTS_DIR "/" file \
          "\"\n"                               \
          ".global " #name "_end\n" #name      \
          "_end:\n"                            \
          ".previous\n");                      \
  extern "C" const std::byte name##_begin[];   \
  extern "C" const std::byte name##_end[];

VELK_EMBED(velk_archivo_regular, "Archivo-Regular.ttf")
VELK_EMBED(velk_archivo_medium, "Archivo-Medium.ttf")
VELK_EMBED(velk_archivo_semibold, "Archivo-SemiBold.ttf")

namespace velk::ui_assets {

std::span<const std::byte> archivo_regular() {
  return {velk_archivo_regular_begin, velk_archivo_regular_end};
}
std::span<const std::byte> archivo_medium() {
  return {velk_archivo_medium_begin, velk_archivo_medium_end};
}
std::span<const std::byte> archivo_semibold() {
  return {velk_archivo_semibold_begin, velk_archivo_semibold_end};
}

}  // namespace velk::ui_assets
