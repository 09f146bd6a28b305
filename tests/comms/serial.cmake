# Tests of the queues, rings, stream head, UART driver and serial module.
vk_test(test_comms_queues SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_clist.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_cbuf.cpp ${CMAKE_CURRENT_LIST_DIR}/test_stream.cpp
        DEPS vk_comms)
# A drain on a silent far end lasts its eleven seconds of real time: one of the long ones.
vk_test(test_comms_serial LONG SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pserial.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_mserial.cpp DEPS vk_comms)
vk_test(test_comms_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_line_e2e.cpp DEPS vk_comms)
vk_bench(bench_serial SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_serial.cpp DEPS vk_comms)
