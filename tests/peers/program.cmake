# The test service program itself, run as a process of its own with its limits set, on the real
# clock: it mostly waits on the program and the clock.
if(TARGET vk_testservice AND TARGET vk_peers)
    vk_test(test_service_program LONG SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_program.cpp
            DEPS vk_peers)
    if(TARGET test_service_program)
        add_dependencies(test_service_program vk_testservice)
        target_compile_definitions(test_service_program
                                   PRIVATE VK_TESTSERVICE="$<TARGET_FILE:vk_testservice>"
                                           VK_OUT_OF_DESCRIPTORS_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/out_of_descriptors.supp")
    endif()
endif()
