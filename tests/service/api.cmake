# The client API, its processes and the blocking calls, against an in-memory service.
if(TARGET vk_peers_registry)
    vk_test(test_api SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_api.cpp
            DEPS vk_service vk_peers_registry vk_message vk_platform)
endif()
# The same calls over the whole stack to the test service.
if(TARGET vk_road_harness)
    vk_test(test_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_road.cpp DEPS vk_road_harness)
    vk_test(test_road_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_road_line.cpp
            DEPS vk_road_harness)
    vk_test(test_road_modem SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_road_modem.cpp
            DEPS vk_road_harness)
endif()
