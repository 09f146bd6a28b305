# The test service's registry store and its packets.
if(TARGET vk_peers_registry)
    vk_test(test_service_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_registry.cpp
            DEPS vk_peers_registry)
endif()
