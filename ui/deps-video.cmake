# The VESA driver and the input sources reach the PC through the platform layer; the input
# endpoints are message endpoints.
target_link_libraries(vk_ui PUBLIC vk_platform vk_message)
