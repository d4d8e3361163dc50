# Fails when the block processor in the built plug-in still calls the per-sample filter step
# out of line. Usage: cmake -DBINARY=<plug-in library> -P CheckInlined.cmake
find_program(OBJDUMP objdump REQUIRED)
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn -C "${BINARY}"
                OUTPUT_VARIABLE disassembly RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${BINARY}")
endif()

string(REGEX MATCH "<QuellionAudioProcessor::processBlock\\(juce::AudioBuffer<float>&, juce::MidiBuffer&\\)>:\n[^\n]*(\n[^\n]+)*"
       process_block "${disassembly}")
if(process_block STREQUAL "")
    message(FATAL_ERROR "processBlock not found in ${BINARY}")
endif()

string(REGEX MATCHALL "call[^\n]*processSingleSampleRaw" calls "${process_block}")
list(LENGTH calls count)
if(count GREATER 0)
    message(FATAL_ERROR "processBlock calls processSingleSampleRaw out of line ${count} times")
endif()
message(STATUS "processBlock: per-sample filter steps are inlined")
