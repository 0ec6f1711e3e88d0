# The snapshot body.
list(APPEND velk_model_sources
    src/snapshot/body.cpp)
list(APPEND velk_model_test_sources
    tests/snapshot/body_test.cpp)
