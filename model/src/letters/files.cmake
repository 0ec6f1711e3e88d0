list(APPEND velk_model_sources
    src/letters/letters.cpp)
list(APPEND velk_model_test_sources
    tests/letters/letters_test.cpp)
