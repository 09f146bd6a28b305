# The program serves the whole registry, not only the log-on.
if(TARGET vk_testservice AND TARGET vk_peers_registry)
    target_link_libraries(vk_testservice PRIVATE vk_peers_registry)
endif()
