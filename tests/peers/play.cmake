# Matches of every kind of game, played to their end over the line.
if(TARGET vk_peers_registry AND TARGET vk_comms)
    vk_test(test_service_play SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_play.cpp
            DEPS vk_peers_registry vk_comms)
endif()
