# Installs the build in BUILD_FOLDER, then builds and runs this folder's host against the installed files, on
# the captures that CAPTURE_WRITER draws for it.
set(work ${BUILD_FOLDER}/package_test)
file(REMOVE_RECURSE ${work})

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_FOLDER} --prefix ${work}/prefix)
run(${EMULATOR} ${CAPTURE_WRITER} ${work}/captures)
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${work}/host -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${work}/prefix -DEXAMPLE_SETTINGS=${EXAMPLE_SETTINGS}
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${work}/prefix/bin)
run(${CMAKE_COMMAND} --build ${work}/host)
run(${EMULATOR} ${work}/prefix/bin/installed_host${SUFFIX} ${work}/captures)
