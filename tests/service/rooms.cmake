# Two players on one test service at once: the whole client beside a second connection.
if(TARGET vk_road_harness AND TARGET vk_testgame)
    vk_test(test_two_clients SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_two_clients.cpp
            DEPS vk_road_harness)
endif()
if(TARGET test_two_clients)
    add_dependencies(test_two_clients vk_testgame)
endif()
