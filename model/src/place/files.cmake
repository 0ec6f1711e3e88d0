list(APPEND velk_model_sources
    src/place/place.cpp)
list(APPEND velk_model_test_sources
    tests/place/place_test.cpp)
