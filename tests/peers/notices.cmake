# What players in a room hear of others' comings and goings, over loopback connections to the
# test service, on the test clock.
if(TARGET vk_peers AND TARGET vk_peers_registry)
    vk_test(test_service_notices SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_notices.cpp
            DEPS vk_peers vk_peers_registry)
endif()
