# The registry codec: packets and records.
vk_test(test_registry
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp ${CMAKE_CURRENT_LIST_DIR}/test_record.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_registry_roundtrip.cpp
    DEPS vk_service vk_base)
vk_test(test_registry_trace SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_registry_trace.cpp
    DEPS vk_service vk_message vk_base)
vk_fuzz(fuzz_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_registry.cpp DEPS vk_service)
