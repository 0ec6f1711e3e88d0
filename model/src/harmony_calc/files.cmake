# Harmony computations: scales and keys, chord pitches, chord blocks and names.
list(APPEND velk_model_sources
    src/harmony_calc/scales.cpp
    src/harmony_calc/chord_pitches.cpp
    src/harmony_calc/blocks.cpp)
list(APPEND velk_model_test_sources
    tests/harmony_calc/scales_test.cpp
    tests/harmony_calc/chord_pitches_test.cpp
    tests/harmony_calc/blocks_test.cpp)
