# Runs qmllint over every QML document of a folder; any line it prints, or
# a failure, fails the test.
#   cmake -DQMLLINT=<qmllint> [-DQMLLINT_OPTIONS=<a;b>] -DQML_DIR=<folder> -P qmllint.cmake
file(GLOB documents "${QML_DIR}/*.qml")
if(NOT documents)
    message(FATAL_ERROR "no QML documents in ${QML_DIR}")
endif()
execute_process(COMMAND "${QMLLINT}" ${QMLLINT_OPTIONS} ${documents}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
list(LENGTH documents count)
if(NOT status EQUAL 0 OR NOT "${output}${errors}" STREQUAL "")
    message(FATAL_ERROR "qmllint (status ${status}):\n${output}${errors}")
endif()
message(STATUS "qmllint: ${count} documents, nothing reported")
