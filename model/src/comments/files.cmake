list(APPEND velk_model_sources
    src/comments/log.cpp
    src/comments/places.cpp)
list(APPEND velk_model_test_sources
    tests/comments/log_test.cpp
    tests/comments/places_test.cpp)
