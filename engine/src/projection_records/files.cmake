# Records of the projection: the idle tail of a graph, the order of
# auditioned notes and the meter cells of devices.
list(APPEND velk_engine_sources
    src/projection_records/idle_tail.cpp
    src/projection_records/audition.cpp
    src/projection_records/meter_cells.cpp
    src/projection_records/changes.cpp)
list(APPEND velk_engine_test_sources
    tests/projection_records/idle_tail_test.cpp
    tests/projection_records/audition_test.cpp
    tests/projection_records/meter_cells_test.cpp
    tests/projection_records/changes_test.cpp)
