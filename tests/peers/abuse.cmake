# The test service under abuse over loopback connections; the registry's sessions serve the
# files that clients which never read ask for. Long, and each test times a player's log-on
# beside the flood, so each shard needs a processor of its own.
if(TARGET vk_peers AND TARGET vk_peers_registry)
    vk_test(test_service_abuse LONG BUSY SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_abuse.cpp
            DEPS vk_peers vk_peers_registry)
endif()
# The wall clock of the same log-on, alone and beside the floods; run by hand:
# build/tests/peers/bench_service_abuse
if(TARGET vk_peers AND TARGET vk_peers_registry)
    vk_bench(bench_service_abuse SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_service_abuse.cpp
             DEPS vk_peers vk_peers_registry)
endif()
