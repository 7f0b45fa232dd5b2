# Renders a roff manual page as plain text for the Windows kit: groff's ASCII output without
# overstriking or escape sequences, with CR LF line ends.
#   cmake -DSOURCE=page.1 -DOUTPUT=page.1.txt -P render_man_page.cmake
find_program(GROFF groff REQUIRED)
execute_process(COMMAND ${GROFF} -t -man -Tascii -P-c -P-b -P-o -P-u ${SOURCE}
                OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors)
  message(FATAL_ERROR "groff could not render ${SOURCE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
