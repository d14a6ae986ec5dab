# Shared build helpers.

# zindo_embed(<target> NAME <resource name> FILE <path>)
# Embeds the file's bytes into <target> and registers them under <resource name> in the
# run time's resource table at start-up (runtime/Resources.h). The bytes are regenerated
# whenever the file changes. Embed into the final program or shared library (or an OBJECT
# library linked into it): a static library would let the linker drop the registration.
function(zindo_embed target)
  cmake_parse_arguments(ARG "" "NAME;FILE" "" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_FILE)
    message(FATAL_ERROR "zindo_embed needs NAME and FILE")
  endif()
  get_filename_component(file "${ARG_FILE}" ABSOLUTE)
  string(MAKE_C_IDENTIFIER "${target}_${ARG_NAME}" ident)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed/${ident}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DNAME=${ARG_NAME} -DIDENT=${ident}
            -P ${ZINDO_CMAKE_DIR}/EmbedFile.cmake
    DEPENDS "${file}" ${ZINDO_CMAKE_DIR}/EmbedFile.cmake
    COMMENT "Embedding ${ARG_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
set(ZINDO_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

# zindo_test(<target> PREFIX <ctest prefix> SOURCES ... LIBS ...)
# A GoogleTest program whose cases appear in ctest as "<prefix>.<Suite>.<Case>".
function(zindo_test target)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${target} TEST_PREFIX "${ARG_PREFIX}." DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "ZINDO_BUILD_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()
