# kel_folder_sources(<variable> <folder>): every C and C++ source below the folder.
function(kel_folder_sources variable folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# kel_add_library(<target> <folder> <dependency>...): a static library of a folder's sources.
function(kel_add_library target folder)
  kel_folder_sources(sources ${folder})
  add_library(${target} STATIC ${sources})
  target_compile_options(${target} PRIVATE ${KEL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# kel_add_program(<target> SOURCES <file>... LINK <dependency>...)
function(kel_add_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  add_executable(${target} ${arg_SOURCES})
  target_compile_options(${target} PRIVATE ${KEL_WARNINGS})
  target_link_libraries(${target} PRIVATE ${arg_LINK})
endfunction()

# kel_embed_file(<target> <name> <file>): defines `const kel::ByteView <name>` with the file's bytes.
function(kel_embed_file target name file)
  set(input ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  if(${input} IS_NEWER_THAN ${source} OR ${CMAKE_CURRENT_FUNCTION_LIST_FILE} IS_NEWER_THAN ${source})
    file(READ ${input} digits HEX)
    string(REGEX REPLACE ".." "0x\\0," bytes "${digits}")
    file(WRITE ${source}
      "#include \"base/bytes.h\"\n"
      "namespace kel {\n"
      "constexpr uint8_t kBytes[] = {${bytes}};\n"
      "extern constinit const ByteView ${name}(kBytes);\n"
      "}\n")
  endif()
  target_sources(${target} PRIVATE ${source})
endfunction()
