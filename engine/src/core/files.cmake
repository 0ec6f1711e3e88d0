# The engine core: the playback model, graph and player on JUCE.
list(APPEND velk_engine_layers "core:")
list(APPEND velk_engine_sources
    src/core/audio_file_cache.cpp
    src/core/audio_file_check.cpp
    src/core/aux_plugins.cpp
    src/core/device_manager.cpp
    src/core/edit.cpp
    src/core/engine.cpp
    src/core/external_plugin.cpp
    src/core/graph.cpp
    src/core/graph_builder.cpp
    src/core/midi_array.cpp
    src/core/node_player.cpp
    src/core/null_device.cpp
    src/core/play_head.cpp
    src/core/playback_context.cpp
    src/core/plugin.cpp
    src/core/plugin_manager.cpp
    src/core/render_midi.cpp
    src/core/renderer.cpp
    src/core/track.cpp
    src/core/transport.cpp)

list(APPEND velk_engine_test_sources
    tests/core/audio_file_cache_test.cpp
    tests/core/audio_file_check_test.cpp
    tests/core/device_manager_test.cpp
    tests/core/edit_test.cpp
    tests/core/engine_test.cpp
    tests/core/external_plugin_test.cpp
    tests/core/graph_builder_test.cpp
    tests/core/graph_test.cpp
    tests/core/midi_array_test.cpp
    tests/core/node_player_test.cpp
    tests/core/play_head_test.cpp
    tests/core/playback_context_test.cpp
    tests/core/plugin_manager_test.cpp
    tests/core/plugin_test.cpp
    tests/core/render_midi_test.cpp
    tests/core/renderer_test.cpp
    tests/support/heap_hooks.cpp)

list(APPEND velk_engine_bench_sources tests/core/render_bench.cpp)

# The audio-thread allocation and lock test replaces process-wide functions
# (allocation hooks, pthread_mutex_lock), so it is a program of its own.
# Its heap counting replaces malloc where the sanitizer's hooks are missing.
add_executable(velk_engine_core_alloc_tests tests/core/audio_thread_alloc_test.cpp
               tests/support/heap_hooks.cpp)
target_compile_definitions(velk_engine_core_alloc_tests PRIVATE VELK_HEAP_HOOKS_REPLACE_MALLOC)
target_include_directories(velk_engine_core_alloc_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(velk_engine_core_alloc_tests PRIVATE velk::flags velk::engine ${CMAKE_DL_LIBS}
                      GTest::gtest GTest::gtest_main)
gtest_discover_tests(velk_engine_core_alloc_tests DISCOVERY_TIMEOUT 60)

# A small VST3 that the hosting tests load: a gain with latency and a MIDI
# echo. Built with JUCE's own plug-in wrapper; it is test data, not product.
juce_add_plugin(velk_test_vst3
    FORMATS VST3
    PRODUCT_NAME "VelkTestGain"
    COMPANY_NAME "velk"
    PLUGIN_MANUFACTURER_CODE Velk
    PLUGIN_CODE Vtg1
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_AUTO_MANIFEST FALSE)
target_sources(velk_test_vst3 PRIVATE tests/core/test_vst3/plugin.cpp)
target_compile_definitions(velk_test_vst3 PUBLIC
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0)
target_compile_options(velk_test_vst3 PRIVATE -w)
target_link_libraries(velk_test_vst3 PRIVATE juce::juce_audio_processors PkgConfig::VELK_JUCE_SYSTEM)
cmake_language(DEFER CALL add_dependencies velk_engine_tests velk_test_vst3_VST3)
cmake_language(DEFER CALL target_compile_definitions velk_engine_tests PRIVATE
               "VELK_TEST_VST3=\"${CMAKE_CURRENT_BINARY_DIR}/velk_test_vst3_artefacts/$<CONFIG>/VST3/VelkTestGain.vst3\"")

# The graph's one-pass copies with a gain are marked for vector code.
set_source_files_properties(src/core/graph.cpp PROPERTIES COMPILE_OPTIONS -fopenmp-simd)
