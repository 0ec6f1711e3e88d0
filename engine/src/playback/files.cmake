# Playback timing and the frames the audio thread reads: versioned frames and
# their retirer (header only), the stage ring, the bar clock and the next-bar
# stager, the stream clock that drives the bar clock from the player, the
# transport output that ends played selections and the stamp node that tells
# the clock which graph is heard.
list(APPEND velk_engine_layers "playback: protocol core schedule")
list(APPEND velk_engine_sources
    src/playback/stage_ring.cpp
    src/playback/bar_clock.cpp
    src/playback/next_bar.cpp
    src/playback/clock_timer.cpp
    src/playback/transport_output.cpp
    src/playback/stamp_node.cpp)
list(APPEND velk_engine_test_sources
    tests/playback/versions_test.cpp
    tests/playback/stage_ring_test.cpp
    tests/playback/bar_clock_test.cpp
    tests/playback/next_bar_test.cpp
    tests/playback/clock_timer_test.cpp
    tests/playback/transport_output_test.cpp
    tests/playback/stamp_node_test.cpp)
