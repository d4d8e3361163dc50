# Fails when the engine's compiled code holds a fused multiply-add: a fused step rounds once where
# the engine (and the framework's scalar filter step it mirrors) rounds twice, so the lanes would
# no longer match the scalar code bit for bit. Covers the instructions of arm64 (fmla, fmls,
# fmadd, fmsub, fnmadd, fnmsub) and of x86-64 (vfmadd..., vfnmsub... and their kin).
# Usage: cmake -DOBJDUMP=<objdump for the target> -DOBJECT_DIR=<folder of the engine's object
#        files> -P CheckNoFusedMultiplyAdd.cmake
file(GLOB_RECURSE objects "${OBJECT_DIR}/*.o")
if(NOT objects)
    message(FATAL_ERROR "no object files in ${OBJECT_DIR}")
endif()

set(disassembly "")
foreach(object IN LISTS objects)
    execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn -C "${object}"
                    OUTPUT_VARIABLE text RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
    endif()
    string(APPEND disassembly "${text}")
endforeach()

# The sample loops must be there to be checked at all.
foreach(loop "QuellionAudioProcessor::runFilterChains" "quellion::lanes::runAnalysisLanes")
    string(FIND "${disassembly}" "<${loop}(" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${loop} not found in the objects of ${OBJECT_DIR}")
    endif()
endforeach()

string(REGEX MATCHALL "\n[ \t]*[0-9a-f]+:[ \t]+(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub|vfn?m(add|sub)[0-9a-z]*)[ \t][^\n]*"
       fused "${disassembly}")
list(LENGTH fused count)
if(count GREATER 0)
    list(GET fused 0 first)
    string(STRIP "${first}" first)
    message(FATAL_ERROR "the engine's code holds ${count} fused multiply-adds, e.g.: ${first}")
endif()
list(LENGTH objects object_count)
message(STATUS "no fused multiply-add in the ${object_count} engine objects")
