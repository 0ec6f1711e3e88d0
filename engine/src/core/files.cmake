# The engine core: the playback model, graph and player on JUCE.
list(APPEND velk_engine_sources
    src/core/audio_file_cache.cpp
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
    src/core/renderer.cpp
    src/core/playback_context.cpp
    src/core/plugin.cpp
    src/core/plugin_manager.cpp
    src/core/render_midi.cpp
    src/core/track.cpp
    src/core/transport.cpp)

list(APPEND velk_engine_test_sources
    tests/core/audio_file_cache_test.cpp
    tests/core/device_manager_test.cpp
    tests/core/edit_test.cpp
    tests/core/engine_test.cpp
    tests/core/external_plugin_test.cpp
    tests/core/graph_builder_test.cpp
    tests/core/midi_array_test.cpp
    tests/core/node_player_test.cpp
    tests/core/play_head_test.cpp
    tests/core/playback_context_test.cpp
    tests/core/plugin_manager_test.cpp
    tests/core/plugin_test.cpp
    tests/core/render_midi_test.cpp
    tests/core/renderer_test.cpp)

list(APPEND velk_engine_bench_sources tests/core/render_bench.cpp)

# The audio-thread allocation and lock test replaces process-wide functions
# (allocation hooks, pthread_mutex_lock), so it is a program of its own.
add_executable(velk_engine_core_alloc_tests tests/core/audio_thread_alloc_test.cpp)
target_include_directories(velk_engine_core_alloc_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(velk_engine_core_alloc_tests PRIVATE velk::flags velk::engine ${CMAKE_DL_LIBS}
                      GTest::gtest GTest::gtest_main)
gtest_discover_tests(velk_engine_core_alloc_tests DISCOVERY_TIMEOUT 60)
