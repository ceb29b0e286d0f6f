# Checks that LIBRARY exports exactly the functions in exports.txt, and needs nothing but the companion and the
# system's run-time.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)

if(LIBRARY MATCHES "\\.dll$")
  string(REGEX MATCH "Ordinal/Name Pointer\\] Table(\n\t[^\n]+)*" symbols "${headers}")
  string(REGEX MATCHALL "DLL Name: [^\n]+" needed "${headers}")
  set(allowed "(K8WR6COM|KERNEL32|msvcrt)\\.dll$")
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(PREPEND symbols "\n")
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
  set(allowed "(libK8WR6COM|libstdc\\+\\+|libm|libgcc_s|libc|ld-linux-x86-64)\\.so")
endif()

# Past the heading, each line ends with a name.
string(REGEX REPLACE "^[^\n]*\n(.*)" "\\1" symbols "${symbols}")
string(REGEX REPLACE "[^\n]* ([^ \n]+)" "\\1" symbols "${symbols}")
string(REGEX MATCHALL "[^\n]+" exported "${symbols}")
list(SORT exported)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/exports.txt expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "Exported: ${exported}\nExpected: ${expected}")
endif()

if(NOT needed MATCHES "K8WR6COM")
  message(FATAL_ERROR "The companion is not among the imports: ${needed}")
endif()
list(FILTER needed EXCLUDE REGEX " ${allowed}")
if(needed)
  message(FATAL_ERROR "Unexpected imports: ${needed}")
endif()
