list(APPEND velk_model_sources
    src/columns/columns.cpp
    src/columns/project_columns.cpp)
list(APPEND velk_model_test_sources
    tests/columns/columns_test.cpp
    tests/columns/project_columns_test.cpp)
