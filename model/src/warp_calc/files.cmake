list(APPEND velk_model_sources
    src/warp_calc/convert.cpp
    src/warp_calc/played.cpp
    src/warp_calc/replayed.cpp)
list(APPEND velk_model_test_sources
    tests/warp_calc/convert_test.cpp
    tests/warp_calc/played_test.cpp
    tests/warp_calc/replayed_test.cpp)
