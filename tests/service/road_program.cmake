# The road program against the test service program: two processes, the real clock.
if(TARGET vk_road AND TARGET vk_testservice)
    vk_test(test_road_program LONG SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_road_program.cpp)
    if(TARGET test_road_program)
        add_dependencies(test_road_program vk_road vk_testservice)
        target_compile_definitions(test_road_program PRIVATE VK_ROAD="$<TARGET_FILE:vk_road>"
                                   VK_TESTSERVICE="$<TARGET_FILE:vk_testservice>")
    endif()
endif()
