# A far end gone in a network namespace of the test's own (iproute2 makes its link), beside the
# service in process and its program: it mostly waits on the system's probes and
# retransmissions, on the real clock.
if(TARGET vk_peers AND TARGET vk_peers_registry AND TARGET vk_testservice)
    vk_test(test_service_far_end LONG SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_far_end.cpp
            DEPS vk_peers vk_peers_registry)
    if(TARGET test_service_far_end)
        add_dependencies(test_service_far_end vk_testservice)
        target_compile_definitions(test_service_far_end
                                   PRIVATE VK_TESTSERVICE="$<TARGET_FILE:vk_testservice>")
    endif()
endif()
