# Installs the build in BUILD_FOLDER, then builds this folder's host against the installed files alone, once with
# CMake and once with a plain compiler and pkg-config, runs both on the captures that CAPTURE_WRITER draws, and
# checks that both give their usage when asked, and refuse what they do not know.
set(work ${BUILD_FOLDER}/package_test)
set(prefix ${work}/prefix)
file(REMOVE_RECURSE ${work})

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_FOLDER} --prefix ${prefix})
run(${EMULATOR} ${CAPTURE_WRITER} ${work}/captures)

# Programs go next to the DLLs, where Windows finds them.
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${work}/host -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${prefix}/bin)
run(${CMAKE_COMMAND} --build ${work}/host)
run(${EMULATOR} ${prefix}/bin/installed_host${SUFFIX} ${work}/captures)

# Only the package's own files, none that the machine may have installed.
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs kelveinmatch-example-settings OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
if(NOT SUFFIX STREQUAL ".exe")
  execute_process(COMMAND ${PKG_CONFIG} --variable=libdir kelveinmatch OUTPUT_VARIABLE libdir
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND flags -Wl,-rpath,${libdir})
endif()
set(host ${prefix}/bin/installed_host_pkgconfig${SUFFIX})
run(${C_COMPILER} -std=c11 -Wall -Wextra -Wpedantic -Werror ${CMAKE_CURRENT_LIST_DIR}/installed_host.c ${flags}
    -o ${host})
run(${EMULATOR} ${host} ${work}/captures)

set(usage_work ${work}/usage)
include(${CMAKE_CURRENT_LIST_DIR}/expect_usage.cmake)
foreach(program ${prefix}/bin/installed_host${SUFFIX} ${host})
  expect(0 ${program} --help)
  expect(2 ${program})
  expect(2 ${program} --captures)
  expect(2 ${program} ${work}/captures more)
endforeach()
