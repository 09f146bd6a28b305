# The test service's registry: players from a fixture, their finds, sign-ons and leaves.
if(TARGET vk_peers)
    vk_library(peers_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServiceRegistry.cpp
               ${CMAKE_CURRENT_LIST_DIR}/RegistrySession.cpp
               ${CMAKE_CURRENT_LIST_DIR}/ServiceRooms.cpp DEPS vk_peers vk_service)
endif()

# The road of one visit without a screen: the client API over the whole stack to the test
# service, in one process. The program and the end-to-end tests share it.
if(TARGET vk_peers_registry AND TARGET vk_comms AND EXISTS ${CMAKE_SOURCE_DIR}/comms/CommStack.h)
    vk_library(road_harness SOURCES ${CMAKE_SOURCE_DIR}/tools/road.cpp
               DEPS vk_peers_registry vk_service vk_comms vk_platform vk_config)
    vk_program(vk_road SOURCES ${CMAKE_SOURCE_DIR}/tools/vk_road.cpp DEPS vk_road_harness)
endif()
# Messages beside the registry (pages, forms, files) go to the content part.
if(TARGET vk_peers_registry AND TARGET vk_peers_content)
    target_link_libraries(vk_peers_registry PUBLIC vk_peers_content)
endif()
