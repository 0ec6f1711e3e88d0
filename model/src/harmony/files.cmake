# Harmony computations: scales and keys, chord pitches, chord blocks and names,
# the arpeggiator and melody lines.
list(APPEND velk_model_sources
    src/harmony/arpeggio.cpp
    src/harmony/blocks.cpp
    src/harmony/chord_pitches.cpp
    src/harmony/clip_melody.cpp
    src/harmony/melody.cpp
    src/harmony/scales.cpp)
list(APPEND velk_model_test_sources
    tests/harmony/arpeggio_test.cpp
    tests/harmony/blocks_test.cpp
    tests/harmony/chord_pitches_test.cpp
    tests/harmony/clip_melody_test.cpp
    tests/harmony/melody_test.cpp
    tests/harmony/scales_test.cpp)
