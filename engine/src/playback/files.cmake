# Playback timing and the frames the audio thread reads: versioned frames and
# their retirer (header only), the stage ring, the bar clock and the next-bar
# stager, and the stream clock that drives the bar clock from the player.
list(APPEND velk_engine_sources
    src/playback/stage_ring.cpp
    src/playback/bar_clock.cpp
    src/playback/next_bar.cpp
    src/playback/clock_timer.cpp)
list(APPEND velk_engine_test_sources
    tests/playback/versions_test.cpp
    tests/playback/stage_ring_test.cpp
    tests/playback/bar_clock_test.cpp
    tests/playback/next_bar_test.cpp
    tests/playback/clock_timer_test.cpp)
