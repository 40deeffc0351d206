# skyvane_add_gtest(NAME DIR LIBS...): one GoogleTest program from every
# *.cpp of DIR, registered test by test with ctest.
if(SKYVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(skyvane_add_gtest name dir)
  if(NOT SKYVANE_BUILD_TESTS)
    return()
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SKYVANE_STAGE_DIR="${SKYVANE_STAGE_DIR}"
    SKYVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SKYVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60)
endfunction()
