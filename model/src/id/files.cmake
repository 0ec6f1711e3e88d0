list(APPEND velk_model_sources
    src/id/id.cpp)
list(APPEND velk_model_test_sources
    tests/id/id_test.cpp)
