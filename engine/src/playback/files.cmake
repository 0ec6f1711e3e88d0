# Playback timing and the frames the audio thread reads: versioned frames and
# their retirer (header only), the stage ring, the bar clock and the next-bar
# stager.
list(APPEND velk_engine_sources
    src/playback/stage_ring.cpp
    src/playback/bar_clock.cpp
    src/playback/next_bar.cpp)
list(APPEND velk_engine_test_sources
    tests/playback/versions_test.cpp
    tests/playback/stage_ring_test.cpp
    tests/playback/bar_clock_test.cpp
    tests/playback/next_bar_test.cpp)
