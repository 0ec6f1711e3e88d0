list(APPEND velk_model_sources
    src/order_keys/order.cpp)
list(APPEND velk_model_test_sources
    tests/order_keys/order_test.cpp)
