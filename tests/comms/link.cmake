# Tests of the dialler, the data link, the packet framing and the communication stack.
vk_test(test_comms_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mx328dl.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_mdial.cpp DEPS vk_comms vk_peers_link)
if(TARGET vk_message)
    vk_fuzz(fuzz_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_link.cpp
            DEPS vk_comms vk_peers_link)
    vk_test(test_comms_framing SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stackstream.cpp
            DEPS vk_comms vk_peers)
endif()
if(TARGET vk_message AND TARGET vk_peers AND EXISTS ${CMAKE_SOURCE_DIR}/comms/mserial/mserial.h)
    vk_test(test_comms_stack SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_commstack.cpp
            DEPS vk_comms vk_peers)
endif()
# Goodput through the whole stack over the paced line, delivery checked, once a player has signed
# on; run by hand: build/tests/comms/bench_link
if(TARGET vk_peers_registry AND EXISTS ${CMAKE_SOURCE_DIR}/comms/mserial/mserial.h)
    vk_bench(bench_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp
             DEPS vk_comms vk_peers_registry)
endif()
