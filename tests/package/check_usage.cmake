# Runs the programs that take arguments as a user might: see expect_usage.cmake.
set(usage_work ${BUILD_FOLDER}/usage_test)
file(REMOVE_RECURSE ${usage_work})

include(${CMAKE_CURRENT_LIST_DIR}/expect_usage.cmake)

foreach(help --help -h)
  foreach(program ${WRITE_CAPTURES} ${DETECTOR_MODELS} ${DEMO} ${TEMPLATE_EXCHANGE} ${HAND_MOVEMENT})
    expect(0 ${program} ${help})
  endforeach()
endforeach()

expect(2 ${WRITE_CAPTURES})
expect(2 ${WRITE_CAPTURES} --folder)
expect(2 ${WRITE_CAPTURES} out more)

expect(2 ${DETECTOR_MODELS})
expect(2 ${DETECTOR_MODELS} --write)
expect(2 ${DETECTOR_MODELS} --write --help)
expect(2 ${DETECTOR_MODELS} --read models)

expect(2 ${DEMO} --output)
expect(2 ${DEMO} --output --help)
expect(2 ${DEMO} --captures --scores scores.csv)
expect(2 ${DEMO} --scores scores.csv)
expect(2 ${DEMO} --shots folder)

expect(2 ${TEMPLATE_EXCHANGE})
expect(2 ${TEMPLATE_EXCHANGE} check)
expect(2 ${TEMPLATE_EXCHANGE} check --verbose)
expect(2 ${TEMPLATE_EXCHANGE} write palms.bin)
foreach(palms -1 0 1x " 1" +1 18446744073709551616)
  expect(2 ${TEMPLATE_EXCHANGE} write palms.bin ${palms})
endforeach()
expect(2 ${TEMPLATE_EXCHANGE} write --help 1)
expect(2 ${TEMPLATE_EXCHANGE} reference check --help)
expect(2 ${TEMPLATE_EXCHANGE} reference show reference.txt)

expect(2 ${HAND_MOVEMENT} --palms)
expect(2 ${HAND_MOVEMENT} --rows 5)
foreach(palms -1 0 1x 18446744073709551616)
  expect(2 ${HAND_MOVEMENT} --palms ${palms})
endforeach()
expect(2 ${HAND_MOVEMENT} --palms 1 --turn 91)
