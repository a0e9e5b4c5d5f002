# Runs the example programs as the run command does: makes the sample map,
# converts it to GD5 and back, then converts the GD5 copy the other way; every
# conversion must succeed and every round trip be preserved. A path that is no
# map must fail with its reason.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
function(run expect_rc expect_out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc OR NOT "${out}${err}" MATCHES "${expect_out}")
    message(FATAL_ERROR "${ARGN}: exit ${rc}, expected ${expect_rc} and \"${expect_out}\":\n${out}\n${err}")
  endif()
endfunction()
run(0 "wrote ${WORK}/sample.odmap" ${SAMPLE_MAP} ${WORK}/sample.odmap)
run(0 "is odmap.*odmap to gd5.*back to odmap.*round trip: preserved"
    ${CONVERT} ${WORK}/sample.odmap ${WORK}/sample_gd5 ${WORK}/sample_back.odmap)
foreach(written sample_gd5/id_map.png sample_gd5/terrain.png sample_back.odmap)
  file(SIZE ${WORK}/${written} size)
  if(size EQUAL 0)
    message(FATAL_ERROR "${written} is empty")
  endif()
endforeach()
run(0 "is gd5.*gd5 to odmap.*round trip through odmap.*round trip: preserved"
    ${CONVERT} ${WORK}/sample_gd5 ${WORK}/from_gd5.odmap)
run(1 "is neither an Open Doctrines .odmap nor a GD5 map directory" ${CONVERT} ${WORK}/none ${WORK}/out)
file(REMOVE_RECURSE ${WORK})
