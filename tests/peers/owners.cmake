# Who may write which rows of the test service's tables, asked over the line.
if(TARGET vk_peers_registry AND TARGET vk_comms)
    vk_test(test_service_owners SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_owners.cpp
            DEPS vk_peers_registry vk_comms)
endif()
