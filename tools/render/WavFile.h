#pragma once

// Writing WAV files with whichever JUCE the project is built against: JUCE 8 describes the file
// with AudioFormatWriterOptions and deprecates the older call, which JUCE 7 only has.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quellion::demo
{
/** Writes the buffer to a new WAV file (replacing any old one). 32 bits per sample writes
    floating point, which keeps samples above full scale. */
inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    file.deleteFile();
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    if (! fileStream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::move (fileStream);

#if JUCE_MAJOR_VERSION >= 8
    const auto options = juce::AudioFormatWriterOptions {}
                             .withSampleRate (sampleRate)
                             .withNumChannels (buffer.getNumChannels())
                             .withBitsPerSample (bitsPerSample);
    const auto writer = wav.createWriterFor (stream, options);
#else
    const std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
#endif

    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
} // namespace quellion::demo
