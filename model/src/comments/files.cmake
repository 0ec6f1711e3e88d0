list(APPEND velk_model_sources
    src/comments/log.cpp)
list(APPEND velk_model_test_sources
    tests/comments/log_test.cpp)
