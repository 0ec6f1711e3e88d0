list(APPEND velk_model_test_sources
    tests/items/items_test.cpp)
