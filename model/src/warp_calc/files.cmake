list(APPEND velk_model_sources
    src/warp_calc/convert.cpp)
list(APPEND velk_model_test_sources
    tests/warp_calc/convert_test.cpp)
