# Debian's usual hardening for the programs built for the host (qzload,
# qzinfo, qzsim, the tests): fortified library calls where the optimiser
# can see the buffer sizes, a canary in every function with a local array,
# the relocations read-only and bound at start, and position-independent
# programs. The DOS programs are compiled by their own commands with their
# own flags (src/platform/dos), so none of this reaches them.
option(QZ_HARDENING "Build the host programs with Debian's hardening flags" ON)
if(NOT QZ_HARDENING)
  return()
endif()

add_compile_options(-fstack-protector-strong)
# _FORTIFY_SOURCE needs optimisation, and a sanitizer build (the Debug
# preset asan) keeps its own checks of the same calls. Undefined first, so
# that a compiler that sets a level of its own does not warn twice.
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)

# A static program (QZ_STATIC, for boot media) has no loader to move it.
if(NOT QZ_STATIC)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
