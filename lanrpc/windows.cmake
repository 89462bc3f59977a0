# lanrpc.dll for 32-bit Windows: stdcall exports under their decorated
# names (_create_link@20: underscore, name, @, bytes of arguments), the
# channel variables as data exports, and an import library that binds the
# header's declarations to those names.
#
# Both module-definition files are made from the header at configure time:
#   lanrpc.def         the DLL's export table (linked in, and shipped);
#   lanrpc-implib.def  for dlltool: the compiler's symbol for each function
#                      (create_link@20) imported under the decorated name.
# Every parameter of this ABI takes 4 bytes on i686 (32-bit integers,
# pointers, callbacks; a char goes as an int); a parameter of another
# kind stops the configuration instead of giving a wrong byte count.

set_target_properties(lanrpc PROPERTIES
  PREFIX ""
  OUTPUT_NAME lanrpc
  IMPORT_PREFIX "lib"
  IMPORT_SUFFIX ".dll.a")

file(READ ${CMAKE_CURRENT_SOURCE_DIR}/include/lanrpc.h LANRPC_HEADER)
# A semicolon would split CMake's lists.
string(REPLACE ";" "@" LANRPC_HEADER "${LANRPC_HEADER}")
string(REGEX MATCHALL "LANRPC_CALL[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\([^@]*\\)[ \t]*@" LANRPC_CALLS "${LANRPC_HEADER}")
string(REGEX MATCHALL "LANRPC_API[ \t]+extern[ \t]+[A-Za-z0-9_]+[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*@" LANRPC_VARIABLES "${LANRPC_HEADER}")

set(LANRPC_DEF_EXPORTS "")
set(LANRPC_IMPLIB_EXPORTS "")
foreach(declaration IN LISTS LANRPC_CALLS)
  string(REGEX REPLACE "^LANRPC_CALL[ \t]+([A-Za-z0-9_]+).*$" "\\1" name "${declaration}")
  string(REGEX REPLACE "^[^(]*\\((.*)\\)[ \t]*@$" "\\1" parameters "${declaration}")
  # Array bounds and parenthesised declarators hold no parameter separators.
  string(REGEX REPLACE "\\[[^]]*\\]" "" parameters "${parameters}")
  string(REGEX REPLACE "\\(([^()]*)\\)" "\\1" parameters "${parameters}")
  string(STRIP "${parameters}" parameters)
  set(bytes 0)
  if(NOT parameters STREQUAL "void" AND NOT parameters STREQUAL "")
    string(REPLACE "," ";" parameterList "${parameters}")
    foreach(parameter IN LISTS parameterList)
      string(STRIP "${parameter}" parameter)
      if(NOT parameter MATCHES "\\*" AND
         NOT parameter MATCHES "^(const[ \t]+)?(u?int(8|16|32)_t|char|lanrpc_[a-z_]+(callback|handler))[ \t]")
        message(FATAL_ERROR "lanrpc.h: ${name}: parameter '${parameter}' is not 4 bytes wide on i686")
      endif()
      math(EXPR bytes "${bytes} + 4")
    endforeach()
  endif()
  string(APPEND LANRPC_DEF_EXPORTS "  _${name}@${bytes} = ${name}@${bytes}\n")
  string(APPEND LANRPC_IMPLIB_EXPORTS "  ${name}@${bytes} == _${name}@${bytes}\n")
endforeach()
foreach(declaration IN LISTS LANRPC_VARIABLES)
  string(REGEX REPLACE "^.*[ \t]([A-Za-z_][A-Za-z0-9_]*)[ \t]*@$" "\\1" name "${declaration}")
  string(APPEND LANRPC_DEF_EXPORTS "  ${name} DATA\n")
  string(APPEND LANRPC_IMPLIB_EXPORTS "  ${name} DATA\n")
endforeach()

set(LANRPC_DEF ${CMAKE_CURRENT_BINARY_DIR}/lanrpc.def)
set(LANRPC_IMPLIB_DEF ${CMAKE_CURRENT_BINARY_DIR}/lanrpc-implib.def)
file(CONFIGURE OUTPUT ${LANRPC_DEF} CONTENT "LIBRARY lanrpc.dll\nEXPORTS\n${LANRPC_DEF_EXPORTS}")
file(CONFIGURE OUTPUT ${LANRPC_IMPLIB_DEF} CONTENT "LIBRARY lanrpc.dll\nEXPORTS\n${LANRPC_IMPLIB_EXPORTS}")

target_sources(lanrpc PRIVATE ${LANRPC_DEF})
target_link_libraries(lanrpc PRIVATE ws2_32 iphlpapi)
# Only system DLLs at run time: the compiler's support libraries and
# winpthreads are linked into the DLL.
target_link_options(lanrpc PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(lanrpc PROPERTIES LINK_DEPENDS ${LANRPC_DEF})

# The linker's own import library would name each function by the
# compiler's symbol; this one maps those symbols to the decorated exports.
find_program(LANRPC_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool REQUIRED)
add_custom_command(TARGET lanrpc POST_BUILD
  COMMAND ${LANRPC_DLLTOOL} -d ${LANRPC_IMPLIB_DEF} -D lanrpc.dll -l $<TARGET_LINKER_FILE:lanrpc>
  COMMENT "Import library for lanrpc.dll"
  VERBATIM)

