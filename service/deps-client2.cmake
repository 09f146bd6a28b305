# The game-mode calls read and write raw packets through the communication stack's framing,
# and the stack object makes the service link's endpoint.
target_link_libraries(vk_service PUBLIC vk_comms)
target_link_libraries(vk_comms PUBLIC vk_message)
