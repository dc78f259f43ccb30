# One target for warnings, one for sanitizers and one for the Qt defines; every target of the
# project links all three through sonoria_target().

option(SONORIA_WERROR "Treat compiler warnings as errors" OFF)

add_library(sonoria_warnings INTERFACE)
target_compile_options(sonoria_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow
  -Wconversion -Wsign-conversion -Wdouble-promotion
  -Wformat=2 -Wformat-security
  -Wcast-align -Wimplicit-fallthrough -Wunused
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual>
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wduplicated-branches -Wlogical-op>
  $<$<BOOL:${SONORIA_WERROR}>:-Werror>)

add_library(sonoria_options INTERFACE)
target_include_directories(sonoria_options INTERFACE ${PROJECT_SOURCE_DIR})
if(SONORIA_SANITIZE)
  target_compile_options(sonoria_options INTERFACE -fsanitize=${SONORIA_SANITIZE}
                                                   -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(sonoria_options INTERFACE -fsanitize=${SONORIA_SANITIZE})
endif()

# Strict string handling in every file that includes Qt: no silent conversions between
# QString and 8-bit text or between text and addresses, no narrowing in signal connections;
# string sums built in one allocation; plain range-for instead of Qt's copying foreach.
add_library(sonoria_qt_defines INTERFACE)
target_compile_definitions(sonoria_qt_defines INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER QT_NO_FOREACH QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

# Every project target: sonoria_target(<name>)
function(sonoria_target name)
  target_link_libraries(${name} PRIVATE sonoria_warnings sonoria_options sonoria_qt_defines)
endfunction()

# Libraries the fuzz targets read through get coverage feedback; the libFuzzer driver itself
# is linked into the fuzz targets only.
function(sonoria_fuzz_coverage name)
  if(SONORIA_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
