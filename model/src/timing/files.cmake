list(APPEND velk_model_sources
    src/timing/order.cpp
    src/timing/run.cpp
    src/timing/replay.cpp)
list(APPEND velk_model_test_sources
    tests/timing/order_test.cpp
    tests/timing/run_test.cpp
    tests/timing/replay_test.cpp)
