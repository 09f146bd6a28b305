# The test service's pages, pictures, files and forms.
if(TARGET vk_peers_content AND TARGET vk_peers)
    vk_test(test_service_content SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_content.cpp
            DEPS vk_peers_content vk_peers)
endif()
if(TARGET vk_peers_content)
    vk_fuzz(fuzz_content_address SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_content_address.cpp
            DEPS vk_peers_content)
endif()
