# The server tables of the test service: rows of every record type and the browsers over them.
# The registry hands them its requests, so they join its library.
if(TARGET vk_peers_registry)
    target_sources(vk_peers_registry PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ServiceTables.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/ServiceTablesRequests.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/ServiceTablesSearch.cpp)
endif()
