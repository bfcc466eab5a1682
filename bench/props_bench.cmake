# The property library: the tree's sorts, its listing and the phrase tokens.
target_link_libraries(${name} PRIVATE props)
