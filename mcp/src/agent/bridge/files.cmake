# The stdio bridge of `velk --mcp-bridge`.
list(APPEND velk_mcp_sources ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp)
list(APPEND velk_mcp_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/../../../tests/agent/bridge/bridge_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../../tests/agent/bridge/target_test.cpp)
