# Graph diff, listening, prints, node patches and the update-scheduling twin.
list(APPEND velk_engine_protocol_graph_sources
    src/graph/diff.cpp
    src/graph/listening.cpp
    src/graph/note_order.cpp)
list(APPEND velk_engine_protocol_graph_test_sources
    tests/graph/diff_test.cpp
    tests/graph/listening_test.cpp
    tests/graph/note_order_test.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/../schedule/files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../print/files.cmake)
