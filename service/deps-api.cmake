# The client API and its processes: the message framework, the communication stack, the
# configuration and the clock.
target_link_libraries(vk_service PUBLIC vk_message vk_comms vk_config vk_platform)
# The stack object (comms) makes the service link's endpoint (message), whose stream reaches
# back into the stack: the two libraries need each other at link time.
target_link_libraries(vk_comms PUBLIC vk_message)
target_link_libraries(vk_message PUBLIC vk_comms)
set_property(TARGET vk_comms APPEND PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
set_property(TARGET vk_message APPEND PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
