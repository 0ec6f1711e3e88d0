# Compiler flags shared by every project target.
#
# velk_sanitize: when ON, every target is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, including float-cast-overflow (out-of-range
# float to integer conversions are undefined behaviour).
option(VELK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer." OFF)

add_library(velk_flags INTERFACE)
add_library(velk::flags ALIAS velk_flags)
target_compile_options(velk_flags INTERFACE
    -Wall -Wextra -Werror
    # Every replica must compute the same doubles: no fused multiply-add.
    -ffp-contract=off
    -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer
    # g++ 12 reports members of std::optional and std::variant as "maybe
    # uninitialized" at -O2 where they are not; keep the warning, not the error.
    -Wno-error=maybe-uninitialized)
target_link_options(velk_flags INTERFACE -Wl,--build-id)

# Flags that every translation unit gets, including third-party code
# compiled here (JUCE), so that sanitizers and floating point agree.
add_compile_options(-ffp-contract=off -fno-omit-frame-pointer)
if(VELK_SANITIZE)
  set(velk_sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow)
  add_compile_options(${velk_sanitizers})
  add_link_options(${velk_sanitizers})
endif()
