# Checks that the reference check fails on a reference with a changed score, a changed template and a changed
# image hash, and names each: TOOL (with its EMULATOR, if any), REFERENCE and a scratch file TAMPERED.
file(READ ${REFERENCE} reference)

# Gives the field `name` the value `replacement`, where @ stands for what `pattern`'s group matched, which it
# leaves in `original`.
function(tamper name pattern replacement)
  string(REGEX MATCH "\n${name} ${pattern}" found "${reference}")
  if(NOT found)
    message(FATAL_ERROR "The reference has no ${name}")
  endif()
  set(original ${CMAKE_MATCH_1} PARENT_SCOPE)
  string(REPLACE "@" "${CMAKE_MATCH_1}" replacement "${replacement}")
  string(REPLACE "${found}" "\n${name} ${replacement}" changed "${reference}")
  set(reference "${changed}" PARENT_SCOPE)
endfunction()

tamper(one-stage/probe0/palm0/score "([^\n]+)" -0.5)
set(score ${original})
# Four base64 digits are three bytes: digits 12 to 15 are bytes 9 to 11, inside the id of the probe's block,
# which matching does not read. The header before it says what the data is, and is read.
string(REPEAT "[A-Za-z0-9+/]" 12 kept)
tamper(two-stage/palm1/probe "([0-9]+ ${kept})...." "@////")
string(REGEX MATCH "^[0-9]+" size "${original}")
# The renderer's pixels change, and so would every byte made of them: those are not compared.
tamper(indexed/palm3/shot2/palm "([0-9a-f]+)" 0000000000000000)
set(hash ${original})
tamper(indexed/palm3/templates "([0-9]+) [A-Za-z0-9+/]..." "@ ////")
file(WRITE ${TAMPERED} "${reference}")

execute_process(COMMAND ${EMULATOR} ${TOOL} reference check ${TAMPERED} OUTPUT_VARIABLE output
                RESULT_VARIABLE result)
message("${output}")
if(NOT result EQUAL 1)
  message(FATAL_ERROR "The check ended with ${result}, not 1")
endif()

function(expect line)
  if(NOT "\n${output}" MATCHES "${line}")
    message(FATAL_ERROR "Not in the output: ${line}")
  endif()
endfunction()

expect("\none-stage/probe0/palm0/score: was -0.5, now ${score}\n")
expect("\ntwo-stage/palm1/probe: ${size} bytes, now ${size}; from byte 9: was 0xff, now 0x[0-9a-f][0-9a-f]\n")
expect("\nindexed/palm3/shot2/palm: the renderer drew other pixels \\(hash was 0000000000000000, now ${hash}\\)\n")
expect(": [0-9]+ fields, 3 differ; the renderer drew other pixels for 1 palm, whose bytes are not compared\n")
expect("\nA change that means to move them writes the reference anew in the same commit, and says why:\n  template_exchange reference write ")
if(output MATCHES "indexed/palm3/templates")
  message(FATAL_ERROR "The bytes of a palm with other pixels were compared")
endif()
