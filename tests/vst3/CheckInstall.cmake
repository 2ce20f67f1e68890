# cmake -DBUILD_DIR=<build> -DPREFIX=<dir> -P CheckInstall.cmake: a prefix
# install puts the whole bundle under <prefix>/lib/vst3.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(bundle ${PREFIX}/lib/vst3/RuvoTransientShaper3.vst3)
foreach(f Contents/x86_64-linux/RuvoTransientShaper3.so Contents/Resources/moduleinfo.json)
  if(NOT EXISTS ${bundle}/${f})
    message(FATAL_ERROR "missing ${bundle}/${f}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
