# The projection: the accepted graph brought into the playback model, graph
# staging for bar lines, the frames published as switched sets, and its
# records (the idle tail of a graph, the order of auditioned notes, the meter
# cells of devices and the changes between graphs).
list(APPEND velk_engine_layers
     "projection: protocol core channels playback compensation clips devices")
list(APPEND velk_engine_sources
    src/projection/projection.cpp
    src/projection/staging.cpp
    src/projection/switched.cpp
    src/projection/publish_switches.cpp
    src/projection/projection_records.cpp
    src/projection/hosted.cpp
    src/projection/idle_tail.cpp
    src/projection/audition.cpp
    src/projection/meter_cells.cpp
    src/projection/changes.cpp)
list(APPEND velk_engine_test_sources
    tests/projection/projection_test.cpp
    tests/projection/staging_test.cpp
    tests/projection/switched_test.cpp
    tests/projection/publish_switches_test.cpp
    tests/projection/hosted_test.cpp
    tests/projection/projection_records_test.cpp
    tests/projection/idle_tail_test.cpp
    tests/projection/audition_test.cpp
    tests/projection/meter_cells_test.cpp
    tests/projection/changes_test.cpp)
