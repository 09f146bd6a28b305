# A far end gone in a network namespace of the test's own: it mostly waits on the system's
# probes and retransmissions, on the real clock.
if(TARGET vk_peers AND TARGET vk_peers_registry)
    vk_test(test_service_far_end LONG SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_far_end.cpp
            DEPS vk_peers vk_peers_registry)
endif()
