list(APPEND velk_model_sources
    src/play/drums.cpp
    src/play/locks.cpp
    src/play/resolve.cpp)
list(APPEND velk_model_test_sources
    tests/play/drums_test.cpp
    tests/play/locks_test.cpp
    tests/play/resolve_test.cpp)
