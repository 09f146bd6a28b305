# A proposal and what refers to it, and the offers' bound and sign-offs, over the line.
if(TARGET vk_peers_registry AND TARGET vk_comms)
    vk_test(test_service_proposals SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_proposals.cpp
            DEPS vk_peers_registry vk_comms)
endif()
