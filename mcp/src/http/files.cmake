# The local MCP servers: admission checks, request handling, server
# information, the app server and the per-chat prompt server.
list(APPEND velk_mcp_sources
    ${CMAKE_CURRENT_LIST_DIR}/admission.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prompt_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reply.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rpc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/token.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wire.cpp)
list(APPEND velk_mcp_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/admission_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/app_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/catalogue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/handler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/prompt_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/reply_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/server_info_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/url_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/http/wire_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/sdk/sdk_client_test.cpp)
list(APPEND velk_mcp_bench_sources ${CMAKE_CURRENT_LIST_DIR}/../../bench/mcp_bench.cpp)
