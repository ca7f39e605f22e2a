# Keeps build paths out of what is compiled (RE2's messages name their source
# files, say), so that the same source gives the same bytes wherever it is built.
# Included by this project's Windows build and, as CMAKE_PROJECT_INCLUDE, by RE2's.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
