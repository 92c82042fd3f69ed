# Compiles the Windows tone generator with the mingw-w64 cross compiler: nothing else here
# builds it, and it must not rot unseen.
#   cmake -DCXX=<x86_64-w64-mingw32-g++> -DSRC=<src folder> -P windows_tone.cmake
if(NOT CXX OR CXX MATCHES "NOTFOUND$")
    message(FATAL_ERROR "x86_64-w64-mingw32-g++ not found; scripts/setup.sh test installs it")
endif()
set(file ${SRC}/platform/windows/tone.cpp)
set(flags -std=c++20 -Wall -Wextra -Werror -I${SRC})

execute_process(COMMAND ${CXX} ${flags} -fsyntax-only ${file} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${file} does not compile for Windows")
endif()

# A guard that never holds would let an empty file pass the check above.
execute_process(COMMAND ${CXX} ${flags} -E ${file}
    OUTPUT_VARIABLE preprocessed RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT preprocessed MATCHES "system_beep\\(int [a-z_]+, int [a-z_]+\\) *{")
    message(FATAL_ERROR "the cross compiler never saw the definition of platform::system_beep")
endif()
message(STATUS "platform/windows/tone.cpp compiles for Windows")
