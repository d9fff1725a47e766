# Options every Orvane target shares: language level, warnings, strict Qt macros, sanitizers.
add_library(orvane_common INTERFACE)
target_compile_features(orvane_common INTERFACE cxx_std_20)
target_compile_options(orvane_common INTERFACE -Wall -Wextra)
target_compile_definitions(orvane_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER)
if(ORVANE_SANITIZE)
  target_compile_options(orvane_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvane_common INTERFACE -fsanitize=address,undefined)
endif()

# `format`: clang-format over the sources and tests, in place.
find_program(ORVANE_CLANG_FORMAT NAMES clang-format clang-format-14)
if(ORVANE_CLANG_FORMAT)
  file(GLOB_RECURSE ORVANE_FORMAT_FILES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
       ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
       ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h
       ${PROJECT_SOURCE_DIR}/data/*.cpp)
  add_custom_target(format COMMAND ${ORVANE_CLANG_FORMAT} -i --style=file ${ORVANE_FORMAT_FILES}
                    COMMENT "Formatting the sources" VERBATIM)
endif()
