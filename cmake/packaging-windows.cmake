# The zip for Windows users (`cmake --build build-win --target windows_zip`,
# or ./run.sh package): into package/ of the build folder,
# lanrpc-VERSION-win32.zip holding one folder with lanrpc.dll, its import
# library, lanrpc.def, lanrpc.h, lanrpc.exe and README-windows.txt.
find_program(LANRPC_ZIP zip)
set(LANRPC_ZIP_DIR ${PROJECT_BINARY_DIR}/package)
set(LANRPC_ZIP_NAME lanrpc-${PROJECT_VERSION}-win32)
set(LANRPC_ZIP_FILE ${LANRPC_ZIP_DIR}/${LANRPC_ZIP_NAME}.zip)
if(LANRPC_ZIP)
  set(archive ${LANRPC_ZIP} -q -r ${LANRPC_ZIP_NAME}.zip ${LANRPC_ZIP_NAME})
else()
  set(archive ${CMAKE_COMMAND} -E tar cf ${LANRPC_ZIP_NAME}.zip --format=zip ${LANRPC_ZIP_NAME})
endif()
set(contents
  $<TARGET_FILE:lanrpc>
  $<TARGET_LINKER_FILE:lanrpc>
  ${PROJECT_BINARY_DIR}/lanrpc/lanrpc.def
  ${PROJECT_SOURCE_DIR}/lanrpc/include/lanrpc.h
  ${PROJECT_SOURCE_DIR}/docs/windows/README-windows.txt)
set(strippedTool "")
if(TARGET lanrpc_cli)
  list(APPEND contents $<TARGET_FILE:lanrpc_cli>)
  set(strippedTool ${LANRPC_ZIP_NAME}/$<TARGET_FILE_NAME:lanrpc_cli>)
endif()
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LANRPC_ZIP_NAME} ${LANRPC_ZIP_NAME}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LANRPC_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E copy ${contents} ${LANRPC_ZIP_NAME}/
  COMMAND ${CMAKE_STRIP} --strip-debug ${LANRPC_ZIP_NAME}/$<TARGET_FILE_NAME:lanrpc> ${strippedTool}
  COMMAND ${archive}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LANRPC_ZIP_NAME}
  WORKING_DIRECTORY ${LANRPC_ZIP_DIR}
  COMMENT "Windows zip: ${LANRPC_ZIP_FILE}"
  VERBATIM)
add_dependencies(windows_zip lanrpc)
if(TARGET lanrpc_cli)
  add_dependencies(windows_zip lanrpc_cli)
endif()
file(MAKE_DIRECTORY ${LANRPC_ZIP_DIR})
