# Offers and rooms of the test service, between several visits and over the line.
if(TARGET vk_peers_registry AND TARGET vk_comms)
    vk_test(test_service_rooms SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_rooms.cpp
            DEPS vk_peers_registry vk_comms)
    # Random sequences of acts, each reader's picture of the room against the service's.
    vk_test(test_service_room_picture SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_room_picture.cpp
            DEPS vk_peers_registry)
endif()
# The same over real loopback connections, the late reader's line backed up.
if(TARGET vk_peers AND TARGET vk_peers_registry)
    vk_test(test_service_room_wire SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_room_wire.cpp
            DEPS vk_peers vk_peers_registry)
endif()
