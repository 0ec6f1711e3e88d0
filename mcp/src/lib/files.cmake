# The agent identity of an MCP client and the wire form of the tool list.
list(APPEND velk_mcp_sources
    ${CMAKE_CURRENT_LIST_DIR}/definitions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identity.cpp)
list(APPEND velk_mcp_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/lib/definitions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/lib/identity_test.cpp)
