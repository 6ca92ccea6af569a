# Makes the seed corpus of each fuzz target under BINARY_DIR/fuzz/seeds/NAME: the sample issue
# and its sources, the shared art, the console fonts and the small committed seeds of
# fuzz/seeds/. Run by the build (cmake -P) after the sample issue is packed.
set(seeds "${BINARY_DIR}/fuzz/seeds")
file(REMOVE_RECURSE "${seeds}")

function(seed target)
  file(MAKE_DIRECTORY "${seeds}/${target}")
  foreach(pattern ${ARGN})
    file(GLOB files LIST_DIRECTORIES false "${pattern}")
    foreach(f ${files})
      file(COPY "${f}" DESTINATION "${seeds}/${target}")
    endforeach()
  endforeach()
endfunction()

seed(directory "${BINARY_DIR}/issue/ARTICLES.DAT")
seed(reader_keys "${SOURCE_DIR}/fuzz/seeds/reader_keys/*")
seed(ansi "${SOURCE_DIR}/issue/art/*.ans" "${SHARED_DIR}/art/*.ans" "${SHARED_DIR}/art/*.ANS")
seed(bin "${SHARED_DIR}/art/*.bin")
# The loaders' targets: the shared art of each one's format.
seed(xbin "${SHARED_DIR}/art/*.xb")
seed(adf "${SHARED_DIR}/art/*.adf")
seed(idf "${SOURCE_DIR}/fuzz/seeds/idf/*")
seed(pcboard "${SHARED_DIR}/art/*.pcb")
seed(tundra "${SHARED_DIR}/art/*.tnd")
seed(plaintext "${SHARED_DIR}/art/*.ans" "${SOURCE_DIR}/README.md")
seed(manifest "${SOURCE_DIR}/issue/issue.toml")
seed(key_script "${SOURCE_DIR}/docs/images/*.keys" "${SOURCE_DIR}/fuzz/seeds/key_script/*")
seed(key_decoder "${SOURCE_DIR}/fuzz/seeds/key_decoder/*")
seed(link "${SOURCE_DIR}/fuzz/seeds/link/*")
seed(font "/usr/share/consolefonts/default8x16.psf.gz" "/usr/share/consolefonts/lat1-12.psf.gz")
seed(terminal_render "${SOURCE_DIR}/fuzz/seeds/terminal_render/*")
seed(escapes "${SOURCE_DIR}/fuzz/seeds/key_decoder/*" "${SOURCE_DIR}/fuzz/seeds/escapes/*")

# The colour-code texts, behind the two bytes the target takes as its options: UTF-8 in lines
# and wrapped, on attribute 0x70.
file(MAKE_DIRECTORY "${seeds}/pipetext")
file(GLOB texts "${SOURCE_DIR}/issue/text/*.txt")
foreach(f ${texts})
  get_filename_component(name "${f}" NAME)
  file(READ "${f}" text)
  file(WRITE "${seeds}/pipetext/lines-${name}" "0p${text}")
  file(WRITE "${seeds}/pipetext/wrap-${name}" "2p${text}")
endforeach()

# The fonts out of their gzip wrappers too, so the plain PSF path has seeds of its own.
foreach(font default8x16 lat1-12)
  execute_process(COMMAND gzip -dc "/usr/share/consolefonts/${font}.psf.gz"
                  OUTPUT_FILE "${seeds}/font/${font}.psf" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE "${seeds}/font/${font}.psf")
  endif()
endforeach()

# The sample issue behind each first byte the reader's file target takes as its way through
# the magazine: 40 to 44 stop in the page of NEWS, an article, a review, a picture and a
# logo, 20 to 24 go on from it to the program's end, 255 visits every section.
file(MAKE_DIRECTORY "${seeds}/reader_file")
foreach(way 20 21 22 23 24 40 41 42 43 44 255)
  string(ASCII ${way} byte)
  file(WRITE "${seeds}/reader_file/way-${way}.head" "${byte}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat "${seeds}/reader_file/way-${way}.head"
                          "${BINARY_DIR}/issue/ARTICLES.DAT"
                  OUTPUT_FILE "${seeds}/reader_file/way-${way}" RESULT_VARIABLE rc)
  file(REMOVE "${seeds}/reader_file/way-${way}.head")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot make the reader_file seed for way ${way}")
  endif()
endforeach()
