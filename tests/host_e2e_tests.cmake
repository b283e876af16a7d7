# Read by CTest in a Windows build: lists the cases of the Linux build's
# e2e_tests (HOST_E2E_TESTS) and adds each as a test that runs it on this
# build's programs, one at a time, with HOST_E2E_ENVIRONMENT (programs.h).
# CMAKE_EXECUTABLE is the cmake that configured the build.
if(NOT EXISTS "${HOST_E2E_TESTS}")
  add_test(HostE2ETestsMissing "${CMAKE_EXECUTABLE}" -E echo
           "HOST_E2E_TESTS names no file: build the Linux build's e2e_tests first (${HOST_E2E_TESTS})")
  set_tests_properties(HostE2ETestsMissing PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  return()
endif()

execute_process(
  COMMAND "${CMAKE_EXECUTABLE}" -E env ${HOST_E2E_ENVIRONMENT} "${HOST_E2E_TESTS}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # Shows the failure itself.
  add_test(HostE2ETestsListing "${HOST_E2E_TESTS}" --gtest_list_tests)
  set_tests_properties(HostE2ETestsListing PROPERTIES ENVIRONMENT "${HOST_E2E_ENVIRONMENT}"
                       FAIL_REGULAR_EXPRESSION ".")
  return()
endif()

# Suites start in the first column and end with '.'; their tests follow,
# indented by two spaces; either may carry a comment after '#'.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+\\.)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)")
    set(name "${suite}${CMAKE_MATCH_1}")
    add_test("${name}" "${HOST_E2E_TESTS}" "--gtest_filter=${name}")
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "${HOST_E2E_ENVIRONMENT}"
      RUN_SERIAL TRUE
      TIMEOUT 120
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endforeach()
