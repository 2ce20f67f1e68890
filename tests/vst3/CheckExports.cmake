# cmake -DMODULE=<.so> -P CheckExports.cmake: the module defines exactly the
# three entry points in its dynamic symbol table.
execute_process(COMMAND nm -D --defined-only ${MODULE} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${table}")
list(TRANSFORM names STRIP)
list(SORT names)
if(NOT names STREQUAL "GetPluginFactory;ModuleEntry;ModuleExit")
  message(FATAL_ERROR "exported: ${names}")
endif()
