# Makes the manual: the topics copied with the generated pages, the project made by the script,
# the three builds, and the results put beside the program with the facts F1 needs
# (manual.ini: the Qt Help namespace and folder). Run by docs/CMakeLists.txt with FXN7, API_TOOL,
# SOURCE, WORK, TARGET and SQLITE3 set. Any failed step stops the build.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/sources ${WORK}/home/.config ${WORK}/home/Documents)
file(GLOB topics ${SOURCE}/manual/*)
file(COPY ${topics} DESTINATION ${WORK}/sources)

function(run)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK}/home
                          XDG_CONFIG_HOME=${WORK}/home/.config
                          XDG_DOCUMENTS_DIR=${WORK}/home/Documents ${ARGN}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "The manual's step failed (${code}): ${ARGN}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The script API reference, from the declarations.
run(${API_TOOL} ${WORK}/sources/script-api-reference.md)
# The usage text, as the program prints it, closes the command-line topic.
run(${FXN7} -help)
file(APPEND ${WORK}/sources/command-line.md
     "\n## The usage text\n\n`fxn7 -help` prints:\n\n```\n${run_output}```\n")

run(${FXN7} -silent script -file=${SOURCE}/make-manual.pas)
if(run_output MATCHES "Could not read")
  message(FATAL_ERROR "The manual's script missed a topic:\n${run_output}")
endif()
run(${FXN7} ${WORK}/folionix.fxn -silent build)

file(REMOVE_RECURSE ${TARGET})
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${WORK}/output/html DESTINATION ${TARGET})
file(COPY ${WORK}/output/qthelp/folionix.qhc ${WORK}/output/qthelp/folionix.qch
          ${WORK}/output/pdf/folionix.pdf DESTINATION ${TARGET})
# The compiled help names its namespace and folder in its own tables.
execute_process(COMMAND ${SQLITE3} ${TARGET}/folionix.qch "SELECT Name FROM NamespaceTable"
                OUTPUT_VARIABLE namespace OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE code1)
execute_process(COMMAND ${SQLITE3} ${TARGET}/folionix.qch "SELECT Name FROM FolderTable"
                OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE code2)
if(NOT code1 EQUAL 0 OR NOT code2 EQUAL 0 OR namespace STREQUAL "" OR folder STREQUAL "")
  message(FATAL_ERROR "The manual's Qt Help file names no namespace or folder")
endif()
file(WRITE ${TARGET}/manual.ini
     "[qthelp]\nnamespace=${namespace}\nfolder=${folder}\ncollection=folionix.qhc\n"
     "[site]\nfolder=html\n[pdf]\nfile=folionix.pdf\n")
