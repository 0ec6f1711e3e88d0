# The snapshot body.
list(APPEND velk_model_sources
    src/snapshot/body.cpp
    src/snapshot/load.cpp)
list(APPEND velk_model_test_sources
    tests/snapshot/body_test.cpp
    tests/snapshot/load_test.cpp)
