# Compiler flags shared by every project target.
#
# velk_sanitize: when ON, every target is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, including float-cast-overflow (out-of-range
# float to integer conversions are undefined behaviour).
option(VELK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer." OFF)
# velk_tsan: when ON, every target is built with ThreadSanitizer (which cannot
# be combined with AddressSanitizer), for the tests labelled "threads".
option(VELK_TSAN "Build with ThreadSanitizer." OFF)
if(VELK_SANITIZE AND VELK_TSAN)
  message(FATAL_ERROR "VELK_SANITIZE and VELK_TSAN cannot both be ON: ThreadSanitizer "
                      "does not combine with AddressSanitizer.")
endif()

add_library(velk_flags INTERFACE)
add_library(velk::flags ALIAS velk_flags)
target_compile_options(velk_flags INTERFACE
    -Wall -Wextra -Werror
    # Every replica must compute the same doubles: no fused multiply-add.
    -ffp-contract=off
    -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer
    # g++ 12 reports members of std::optional and std::variant as "maybe
    # uninitialized" at -O2 where they are not; keep the warning, not the error.
    -Wno-error=maybe-uninitialized
    # g++ 12 reports false -Wrestrict overlaps inside std::string's replace
    # wherever it inlines `"literal" + std::string` (or a literal assignment)
    # at -O2 and above: a libstdc++ inlining false positive that a plain
    # Release build meets in the model and its tests at many places. Keep the
    # warning, not the error, for that compiler's optimised builds only; the
    # debug and sanitizer builds keep it an error.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>:-Wno-error=restrict>)
target_link_options(velk_flags INTERFACE -Wl,--build-id)

# Flags that every translation unit gets, including third-party code
# compiled here (JUCE), so that sanitizers and floating point agree.
add_compile_options(-ffp-contract=off -fno-omit-frame-pointer)
if(VELK_SANITIZE)
  set(velk_sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow)
  add_compile_options(${velk_sanitizers})
  add_link_options(${velk_sanitizers})
endif()
if(VELK_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
  # g++ warns that ThreadSanitizer does not model std::atomic_thread_fence
  # (-Wtsan). The engine's sequence records and channels pair a fence with
  # relaxed atomics; the tool may then miss an ordering or report one that a
  # fence provides, which the suppressions file would name. Not an error here.
  target_compile_options(velk_flags INTERFACE -Wno-tsan)
endif()
