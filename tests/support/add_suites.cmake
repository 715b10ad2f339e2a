# Writes one CTest test per GoogleTest suite of an executable: a suite runs in one process,
# so it pays for its database once, and StartTest keeps its tests apart.
#   cmake -D EXE=... -D PREFIX=... -D OUT=... -P add_suites.cmake
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${EXE}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}): ${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot (maybe followed by a comment).
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${PREFIX}${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
    # The statement check reads what every other suite made the program send.
    if(PREFIX STREQUAL "statements/")
      string(APPEND content "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES FIXTURES_REQUIRED tessel_statements)\n")
    else()
      string(APPEND content "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES FIXTURES_SETUP tessel_statements)\n")
    endif()
    # A soak kills a server node: no other suite may be running on it then.
    if(suite MATCHES "Soak$")
      string(APPEND content "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES RUN_SERIAL TRUE)\n")
    endif()
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
