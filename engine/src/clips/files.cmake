# Audio clips: clip envelopes and gates, clip voices, the clip player and the
# projection's clip slots with their shared readers and decoded copies.
list(APPEND velk_engine_layers "clips: protocol health core media playback")
list(APPEND velk_engine_sources
    src/clips/clip_envelope.cpp
    src/clips/clip_voice.cpp
    src/clips/clip_player.cpp
    src/clips/clip_version.cpp
    src/clips/clip_slots.cpp)
list(APPEND velk_engine_test_sources
    tests/clips/clip_envelope_test.cpp
    tests/clips/clip_voice_test.cpp
    tests/clips/clip_player_test.cpp
    tests/clips/clip_slots_test.cpp
    tests/clips/clip_version_test.cpp)
