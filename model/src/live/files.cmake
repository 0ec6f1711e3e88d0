list(APPEND velk_model_sources
    src/live/live.cpp)
list(APPEND velk_model_test_sources
    tests/live/live_test.cpp)
