# cmake -DINPUT=file -DOUTPUT=file.gz -P Gzip.cmake
# Compresses as Debian wants its documentation: the best compression, and no
# name or time stamp in the header, so that the same input gives the same
# bytes on every build.
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9n -c ${INPUT} OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
