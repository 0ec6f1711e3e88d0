list(APPEND velk_model_sources
    src/id/id.cpp
    src/id/order_key.cpp)
list(APPEND velk_model_test_sources
    tests/id/id_test.cpp
    tests/id/order_key_test.cpp)
