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
