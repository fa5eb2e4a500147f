# SPDX-License-Identifier: BSD-2-Clause
# Writes OUTPUT, a C++ file holding the bytes of every file named in FILES
# (a ;-list of paths) and a findPageAsset() that serves them by file name.
#   cmake -DOUTPUT=page_assets_data.cpp -DFILES="a.html;b.js" -P embed_page.cmake
set(code "// Made by tune/embed_page.cmake from tune/page/; do not edit.\n#include \"tune/page_assets.h\"\n\nnamespace zidizaz::tune {\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(name MATCHES "\\.png$")
    set(type "image/png")
  else()
    message(FATAL_ERROR "no content type known for ${name}")
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND code "constexpr char kAsset${index}[] = {${bytes}'\\0'};\n")
  string(APPEND table "    {\"${name}\", \"${type}\", kAsset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND code "\nconstexpr PageAsset kAssets[] = {\n${table}};\n\n}  // namespace\n\n"
  "const PageAsset* findPageAsset(std::string_view name) {\n"
  "    for (const PageAsset& asset : kAssets) {\n"
  "        if (name == asset.name) return &asset;\n"
  "    }\n"
  "    return nullptr;\n"
  "}\n\n}  // namespace zidizaz::tune\n")
file(WRITE "${OUTPUT}.tmp" "${code}")
configure_file("${OUTPUT}.tmp" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.tmp")
