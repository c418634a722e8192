# Prints the size of a .COM program and what its segment leaves for the
# stack. Run with -DCOM=<program> -DELF=<its ELF> -DNM=<nm>.
file(SIZE "${COM}" image)
execute_process(COMMAND "${NM}" "${ELF}" OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __bss_end" found "${symbols}")
math(EXPR data_end "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
math(EXPR stack "65534 - ${data_end}")
get_filename_component(name "${COM}" NAME)
message(STATUS "${name}: ${image} bytes; with its uninitialised data it ends at ${data_end}; ${stack} bytes of stack")
