list(APPEND velk_model_sources
    src/melody/melody.cpp
    src/melody/clip_melody.cpp)
list(APPEND velk_model_test_sources
    tests/melody/melody_test.cpp
    tests/melody/clip_melody_test.cpp)
