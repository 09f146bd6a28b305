# The test service's server tables: packets in and out, and the client's own calls against them.
if(TARGET vk_peers_registry)
    vk_test(test_service_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_tables.cpp
            DEPS vk_peers_registry)
endif()
