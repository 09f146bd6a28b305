# The test service's server tables: packets in and out, and the client's own calls against them.
if(TARGET vk_peers_registry)
    vk_test(test_service_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_tables.cpp
            DEPS vk_peers_registry)
endif()
if(TARGET vk_peers_registry AND TARGET vk_service)
    vk_test(test_tables_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tables_client.cpp
            DEPS vk_service vk_peers_registry vk_message vk_platform)
endif()
# The same over the whole stack.
if(TARGET vk_road_harness)
    vk_test(test_tables_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tables_road.cpp
            DEPS vk_road_harness)
endif()
