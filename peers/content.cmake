# The test service's pages, pictures, files and forms, served from a folder; by default the
# demonstration's own pages in assets/service.
if(TARGET vk_message)
    vk_library(peers_content SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServiceContent.cpp
               DEPS vk_message vk_base)
    target_compile_definitions(vk_peers_content
                               PRIVATE VK_CONTENT_DIR="${CMAKE_SOURCE_DIR}/assets/service")
endif()
