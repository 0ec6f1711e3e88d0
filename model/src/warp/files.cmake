list(APPEND velk_model_sources
    src/warp/convert.cpp
    src/warp/played.cpp
    src/warp/replayed.cpp)
list(APPEND velk_model_test_sources
    tests/warp/convert_test.cpp
    tests/warp/played_test.cpp
    tests/warp/replayed_test.cpp)
