list(APPEND velk_model_sources
    src/fades/fades.cpp)
list(APPEND velk_model_test_sources
    tests/fades/fades_test.cpp)
