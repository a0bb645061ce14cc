# Regenerates the Windows icon and compares it with the committed one.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_ico failed: ${result}")
endif()
file(SHA256 ${OUTPUT} made)
file(SHA256 ${COMMITTED} committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "packaging/windows/zhasnik.ico is not what make_ico makes now; "
                      "run scripts/make-ico and commit the result")
endif()
message(STATUS "the committed icon is up to date")
