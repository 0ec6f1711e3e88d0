list(APPEND velk_model_sources
    src/clip_keys/clip_keys.cpp)
list(APPEND velk_model_test_sources
    tests/clip_keys/clip_keys_test.cpp)
