# Regenerates the Windows icon and the installer's bitmaps and compares their
# pictures with the committed ones'. The pictures, not the bytes:
# anti-aliased edges come out a shade differently on another CPU, and
# make_ico allows for that.
function(check_picture option committed output)
  execute_process(COMMAND ${GENERATOR} ${option} ${output} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "make_ico ${option} failed: ${result}")
  endif()
  execute_process(COMMAND ${GENERATOR} --compare ${committed} ${output} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${committed} does not show what make_ico draws now; "
                        "run scripts/make-ico and commit the result")
  endif()
endfunction()
check_picture("" ${COMMITTED}/zhasnik.ico ${OUTPUT}/zhasnik.ico)
check_picture(--wizard ${COMMITTED}/wizard.bmp ${OUTPUT}/wizard.bmp)
check_picture(--header ${COMMITTED}/header.bmp ${OUTPUT}/header.bmp)
# The allowance is no blindness: another phase of the disc is told apart.
execute_process(COMMAND ${GENERATOR} --phase 3 ${OUTPUT}/other.ico RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_ico --phase 3 failed: ${result}")
endif()
execute_process(COMMAND ${GENERATOR} --compare ${COMMITTED}/zhasnik.ico ${OUTPUT}/other.ico
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "the comparison took the fully lit disc for the committed icon")
endif()
message(STATUS "the committed Windows pictures are up to date")
