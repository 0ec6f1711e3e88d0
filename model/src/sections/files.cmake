list(APPEND velk_model_sources
    src/sections/arrange.cpp)
list(APPEND velk_model_test_sources
    tests/sections/arrange_test.cpp)
