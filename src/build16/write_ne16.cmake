# Turns the linked segments of trawlex16 into the NE file: the sections as
# binary files, the sizes and the entry from the symbols, a manifest, and the
# NE writer, which checks the 64 KiB budgets and prints the figures.
# Run with -P; ELF, WORK, OUTPUT, NE_WRITER, OBJCOPY, NM, DIALOGS, ICON,
# STACK_SIZE, SCAN_BUFFER and DESCRIPTION set.
foreach(section text data ne_imports ne_exports ne_modules)
  execute_process(COMMAND ${OBJCOPY} -O binary -j .${section} ${ELF} ${WORK}/${section}.bin
    RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "trawlex16: objcopy could not take section .${section}")
  endif()
endforeach()

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "trawlex16: nm could not read ${ELF}")
endif()
foreach(symbol Start16 __bss16_start __data16_end)
  if(NOT symbols MATCHES "([0-9a-fA-F]+) [A-Za-z] ${symbol}\n")
    message(FATAL_ERROR "trawlex16: symbol ${symbol} missing from the linked segments")
  endif()
  math(EXPR value_${symbol} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR bss "${value___data16_end} - ${value___bss16_start}")

# The module name in capitals, as 16-bit Windows keeps module names: it
# finds a running copy (and GetModuleHandle a name) by the capitalised name.
file(WRITE ${WORK}/trawlex16.manifest
"module TRAWLEX16
description ${DESCRIPTION}
windows 3.10
heap 1024
stack ${STACK_SIZE}
entry ${value_Start16}
code ${WORK}/text.bin
data ${WORK}/data.bin
bss ${bss}
module-table ${WORK}/ne_modules.bin
imports ${WORK}/ne_imports.bin
exports ${WORK}/ne_exports.bin
dialogs ${DIALOGS}
version ${DIALOGS}
icon 101 ${ICON}
scan-buffer ${SCAN_BUFFER}
")
execute_process(COMMAND ${NE_WRITER} ${WORK}/trawlex16.manifest ${OUTPUT} RESULT_VARIABLE rc)
if(rc)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "trawlex16: the NE writer refused the program (see above)")
endif()
