# JUCE 7 from Debian, compiled once into one static library, velk::juce.
#
# JUCE's module targets are INTERFACE libraries that add their sources to every
# consumer. Linking them PRIVATE into one static library compiles them once;
# their include folders and definitions are re-exported so that the engine and
# its tests can include the module headers.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

# Debian strips JUCE's bundled codecs and image libraries: use the system ones.
pkg_check_modules(VELK_JUCE_SYSTEM REQUIRED IMPORTED_TARGET
    flac ogg vorbis vorbisenc vorbisfile zlib libpng libjpeg
    alsa jack freetype2 fontconfig x11 xext xrandr xinerama xcursor)

set(velk_juce_modules
    juce_core juce_events juce_data_structures
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_dsp juce_cryptography juce_graphics juce_gui_basics juce_gui_extra)

set(velk_juce_definitions
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # Every line on the engine's standard error carries its own prefix.
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0)

add_library(velk_juce STATIC)
add_library(velk::juce ALIAS velk_juce)
set(velk_juce_module_targets)
foreach(module IN LISTS velk_juce_modules)
  list(APPEND velk_juce_module_targets juce::${module})
endforeach()
target_link_libraries(velk_juce
    PRIVATE ${velk_juce_module_targets}
    PUBLIC PkgConfig::VELK_JUCE_SYSTEM ${CMAKE_DL_LIBS} pthread rt)
target_compile_definitions(velk_juce PUBLIC ${velk_juce_definitions})
# JUCE is third-party code: its own warnings are not ours to fail on.
target_compile_options(velk_juce PRIVATE -w)

foreach(module IN LISTS velk_juce_modules)
  target_include_directories(velk_juce SYSTEM INTERFACE
      $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(velk_juce INTERFACE
      $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
