# Graph checks, update acceptance, waiting next-bar updates and change sets.
list(APPEND velk_engine_layers "schedule: protocol")
list(APPEND velk_engine_sources src/schedule/schedule.cpp src/schedule/graph_limits.cpp)
list(APPEND velk_engine_test_sources tests/schedule/schedule_test.cpp)
