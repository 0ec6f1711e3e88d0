list(APPEND velk_model_sources
    src/rows/rows.cpp)
list(APPEND velk_model_test_sources
    tests/rows/rows_test.cpp)
