# Playback timing and the frames the audio thread reads: versioned frames and
# their retirer (header only).
list(APPEND velk_engine_test_sources
    tests/playback/versions_test.cpp)
