# Build-time programs (tools/): they run on the build machine, also in the
# cross tree, and land in ${TRAWLEX_TOOLS_DIR} under their own name.
#
# trawlex_host_tool(name SOURCES ...) defines a target `name` that builds the
# tool and sets TRAWLEX_TOOL_<NAME> (upper case) to its path. A rule that runs
# a tool names both in its DEPENDS: the path reruns the rule when the tool
# changes, the target orders the builds across directories.
#
# The native trees build a tool as one of their own programs, with their
# compiler and flags (the sanitizer trees check it with the rest); the cross
# tree compiles it with the build machine's compiler, found once here, one
# object per source so that header changes are followed as in a native build.
find_program(TRAWLEX_HOST_CXX NAMES g++ c++)
if(NOT TRAWLEX_HOST_CXX)
  message(FATAL_ERROR "a host C++ compiler (g++) is needed for the build tools")
endif()
set(TRAWLEX_TOOLS_DIR ${CMAKE_BINARY_DIR}/tools/bin)
set(TRAWLEX_HOST_CXX_FLAGS -std=c++17 -O1 -Wall -Wextra -I${CMAKE_SOURCE_DIR}/tools)

function(trawlex_host_tool name)
  cmake_parse_arguments(T "" "" "SOURCES" ${ARGN})
  set(tool ${TRAWLEX_TOOLS_DIR}/${name})
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tools)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TRAWLEX_TOOLS_DIR})
  else()
    set(work ${CMAKE_CURRENT_BINARY_DIR}/host)
    set(objects)
    foreach(source ${T_SOURCES})
      get_filename_component(path ${source} ABSOLUTE)
      get_filename_component(base ${source} NAME)
      set(object ${work}/${base}.o)
      add_custom_command(OUTPUT ${object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
        COMMAND ${TRAWLEX_HOST_CXX} ${TRAWLEX_HOST_CXX_FLAGS} -MD -MF ${object}.d -c ${path} -o ${object}
        DEPENDS ${path}
        DEPFILE ${object}.d
        COMMENT "Compiling ${base} for the host tool ${name}"
        VERBATIM)
      list(APPEND objects ${object})
    endforeach()
    add_custom_command(OUTPUT ${tool}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TRAWLEX_TOOLS_DIR}
      COMMAND ${TRAWLEX_HOST_CXX} -o ${tool} ${objects}
      DEPENDS ${objects}
      COMMENT "Linking the host tool ${name}"
      VERBATIM)
    add_custom_target(${name} DEPENDS ${tool})
  endif()
  string(TOUPPER ${name} upper)
  set(TRAWLEX_TOOL_${upper} ${tool} CACHE INTERNAL "")
endfunction()
