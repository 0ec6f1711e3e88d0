list(APPEND velk_model_sources src/melody/melody.cpp)
list(APPEND velk_model_test_sources tests/melody/melody_test.cpp)
