# The test service ending the line on its own once a named page or picture has been served.
if(TARGET vk_peers_registry AND TARGET vk_comms)
    vk_test(test_service_drop SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_drop.cpp
            DEPS vk_peers_registry vk_comms)
endif()
