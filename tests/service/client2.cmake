# Browsers, the registry requests and replies, offers and rooms, game mode and game launch.
if(TARGET vk_peers_registry)
    vk_test(test_client2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_browsers.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_answers.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_rooms.cpp
            DEPS vk_service vk_peers_registry vk_message vk_platform)
endif()
if(TARGET test_client2 AND TARGET vk_testgame)
    add_dependencies(test_client2 vk_testgame)
endif()
