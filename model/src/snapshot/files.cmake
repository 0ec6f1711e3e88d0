# The snapshot body and its columns.
list(APPEND velk_model_sources
    src/snapshot/body.cpp
    src/snapshot/columns.cpp
    src/snapshot/load.cpp
    src/snapshot/project_columns.cpp)
list(APPEND velk_model_test_sources
    tests/snapshot/body_test.cpp
    tests/snapshot/columns_test.cpp
    tests/snapshot/load_test.cpp
    tests/snapshot/project_columns_test.cpp)
