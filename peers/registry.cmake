# The test service's registry: players from a fixture, their finds, sign-ons and leaves.
if(TARGET vk_peers)
    vk_library(peers_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServiceRegistry.cpp
               ${CMAKE_CURRENT_LIST_DIR}/RegistrySession.cpp DEPS vk_peers vk_service)
endif()
