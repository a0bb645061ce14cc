# Regenerates the Windows icon and compares its pictures with the committed
# one's. The pictures, not the bytes: anti-aliased edges come out a shade
# differently on another CPU, and make_ico allows for that.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_ico failed: ${result}")
endif()
execute_process(COMMAND ${GENERATOR} --compare ${COMMITTED} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "packaging/windows/zhasnik.ico does not show what make_ico draws now; "
                      "run scripts/make-ico and commit the result")
endif()
# The allowance is no blindness: another phase of the disc is told apart.
execute_process(COMMAND ${GENERATOR} --phase 3 ${OUTPUT}.other RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_ico --phase 3 failed: ${result}")
endif()
execute_process(COMMAND ${GENERATOR} --compare ${COMMITTED} ${OUTPUT}.other
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "the comparison took the fully lit disc for the committed icon")
endif()
message(STATUS "the committed icon is up to date")
