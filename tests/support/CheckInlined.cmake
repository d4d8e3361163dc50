# Fails when the built plug-in steps its filters or envelopes out of line: the per-sample steps
# (quellion::lanes::stepBiquads, Envelopes::step) must be inlined into the sample loops that
# run them. Usage: cmake -DBINARY=<plug-in library> -P CheckInlined.cmake
find_program(OBJDUMP objdump REQUIRED)
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn -C "${BINARY}"
                OUTPUT_VARIABLE disassembly RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${BINARY}")
endif()

# The sample loops must be there to be checked at all.
foreach(loop "QuellionAudioProcessor::runFilterChains" "quellion::lanes::runAnalysisLanes")
    string(FIND "${disassembly}" "<${loop}(" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${loop} not found in ${BINARY}")
    endif()
endforeach()

string(REGEX MATCHALL "call[^\n]*<[^\n]*(stepBiquads|Envelopes<[^\n]*>::step)[^\n]*" calls "${disassembly}")
list(LENGTH calls count)
if(count GREATER 0)
    list(GET calls 0 first)
    message(FATAL_ERROR "the plug-in calls a per-sample step out of line ${count} times, e.g.: ${first}")
endif()
message(STATUS "the per-sample filter and envelope steps are inlined")
