# The client API and its processes: the message framework, the communication stack, the
# configuration and the clock.
target_link_libraries(vk_service PUBLIC vk_message vk_comms vk_config vk_platform)
