# Pages, forms and files from the client API over the whole stack to the test service.
if(TARGET vk_road_harness)
    vk_test(test_content_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_content_road.cpp
            DEPS vk_road_harness)
endif()
