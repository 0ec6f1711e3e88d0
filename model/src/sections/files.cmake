list(APPEND velk_model_sources
    src/sections/arrange.cpp
    src/sections/letters.cpp
    src/sections/live.cpp)
list(APPEND velk_model_test_sources
    tests/sections/arrange_test.cpp
    tests/sections/letters_test.cpp
    tests/sections/live_test.cpp)
