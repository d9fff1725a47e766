# Read by ctest after the test programs list their cases: the longest cases start first, so a
# parallel run does not end waiting on one of them. Without earlier timings ctest runs cases in the
# order they are listed.
foreach(test IN LISTS orvane-core-tests_TESTS orvane-cli-tests_TESTS)
  if(test MATCHES "InjectedFault|FlowCliRace|OverTwoGigabytes|KilledBackup|ServerRestart")
    set_tests_properties("${test}" PROPERTIES COST 100)
  endif()
endforeach()
