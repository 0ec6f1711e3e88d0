list(APPEND velk_model_sources
    src/order/order.cpp)
list(APPEND velk_model_test_sources
    tests/order/order_test.cpp)
