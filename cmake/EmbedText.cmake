# Embeds a text file in the program as a C++ string constant: the header
# <out_dir>/<name>.h defines `inline constexpr char <symbol>[]`. Written at
# configure time; a change of the file configures again.
function(ov_embed_text input out_dir name symbol)
  file(READ "${input}" _text)
  set(_delimiter "OVTEXT")
  string(FIND "${_text}" ")${_delimiter}\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "${input} contains the raw string's delimiter")
  endif()
  file(CONFIGURE OUTPUT "${out_dir}/${name}.h"
       CONTENT "#pragma once\n// Made from ${input} by cmake/EmbedText.cmake.\ninline constexpr char ${symbol}[] = R\"${_delimiter}(@_text@)${_delimiter}\";\n"
       @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
endfunction()
