# The test service under abuse over loopback connections.
if(TARGET vk_peers)
    vk_test(test_service_abuse SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_abuse.cpp
            DEPS vk_peers)
endif()
