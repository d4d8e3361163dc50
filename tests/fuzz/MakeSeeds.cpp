// Writes the fuzz targets' seed corpora: quellion_fuzz_seeds DIR (normally tests/fuzz/corpus)
// fills DIR/<target>/ with
//   state, state_xml  states saved by the plug-in at several settings, with the compare slots and
//                     the editor size the session keeps (state_xml: the XML text inside)
//   state_file        the forms a state file holds: the state, the state with a VST3 wrapper's
//                     trailer, a JUCE host's VST3 container, the parameter tree as XML text
//   audio_file        a few dozen frames in each format and depth libsndfile writes here
//   processor         short programs for the processor-stream target (ProcessorStreamFuzz.cpp)

#include "PluginProcessor.h"
#include "Vst3StateTrailer.h"

#include <juce_events/juce_events.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Bytes = std::vector<std::uint8_t>;

void write (const fs::path& file, const void* data, std::size_t size)
{
    fs::create_directories (file.parent_path());
    // Any missing parent folders are created first, so no target folder has to exist beforehand;
    // an existing file of the same name is replaced.
    std::ofstream (file, std::ios::binary).write (static_cast<const char*> (data), (std::streamsize) size);
}

void write (const fs::path& file, const Bytes& bytes) { write (file, bytes.data(), bytes.size()); }

// Copies the block's bytes into a vector, so the seeds can be written and wrapped with the same
// byte type.
Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// The value is given in the parameter's own units, such as focus 80 or input gain 6 dB, and is
// converted to the normalised 0..1 range before it is set. The id must name one of the processor's
// parameters.
void set (QuellionAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct NamedState
{
    std::string name;
    Bytes bytes;
};

// Each state comes from a fresh processor, so no setting carries over from one state into the
// next. The order of the states matters: writeStateSeeds picks index 1 and index 2 from this list.
std::vector<NamedState> savedStates()
{
    std::vector<NamedState> states;
    const auto save = [&states] (QuellionAudioProcessor& p, const char* name) {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        states.push_back ({ name, bytesOf (block) });
    };

    {
        QuellionAudioProcessor p;
        save (p, "defaults");
    }
    {
        QuellionAudioProcessor p;
        set (p, "focus", 80.0f);
        set (p, "mode", 2.0f);
        set (p, "inputGain", 6.0f);
        p.setSessionEditorScale (1.5f);
        save (p, "strong-focus80-editor150");
    }
    {
        QuellionAudioProcessor p;
        set (p, "focus", 60.0f);
        // Focus is set once before slot B is selected and once after it. The saved state therefore
        // comes from a session that has used both compare slots.
        p.selectCompareSlot (QuellionAudioProcessor::CompareSlot::B);
        set (p, "focus", 10.0f);
        set (p, "outputMode", 1.0f);
        set (p, "ecoMode", 1.0f);
        set (p, "focusFollowing", 0.0f);
        save (p, "compare-b-delta-eco");
    }
    {
        QuellionAudioProcessor p;
        set (p, "mode", 0.0f);
        // The copy is taken after mode is set to 0 and before the later changes, so the other slot
        // keeps that earlier setting.
        p.copyToOtherCompareSlot();
        set (p, "focus", 0.0f);
        set (p, "inputGain", -24.0f);
        set (p, "autoGain", 0.0f);
        set (p, "focusGuide", 0.0f);
        p.setSessionEditorScale (0.75f);
        save (p, "compare-a-soft-editor75");
    }
    {
        QuellionAudioProcessor p;
        set (p, "focus", 100.0f);
        set (p, "inputGain", 24.0f);
        p.setSessionEditorScale (2.0f);
        save (p, "focus100-gain24-editor200");
    }
    return states;
}

// Unpacks the framework's binary wrapping of an XML state back into text, without the XML
// declaration. The bytes must be such a wrapping, because the result is used without a null check.
std::string xmlTextOf (const Bytes& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
    return xml->toString (juce::XmlElement::TextFormat().withoutHeader()).toStdString();
}

void writeStateSeeds (const fs::path& out)
{
    const auto states = savedStates();
    for (const auto& state : states)
    {
        write (out / "state" / state.name, state.bytes);
        const auto text = xmlTextOf (state.bytes);
        write (out / "state_xml" / (state.name + ".xml"), text.data(), text.size());
    }

    // Index 1 is "strong-focus80-editor150". Reordering the blocks in savedStates changes which
    // state this file seed holds.
    const auto& own = states[1].bytes;
    write (out / "state_file" / "state", own);

    // The VST3 wrapper's private data after the processor's bytes.
    const auto withTrailer = quellion::test::withVst3Trailer (own);
    write (out / "state_file" / "state-with-vst3-trailer", withTrailer);

    // This mimics how a JUCE host stores a VST3 plug-in. The trailer-carrying bytes go into an
    // IComponent child as base64 text, and the XML element is then wrapped in the framework's
    // binary form.
    juce::XmlElement container ("VST3PluginState");
    container.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (withTrailer.data(), withTrailer.size()).toBase64Encoding());
    juce::MemoryBlock containerBytes;
    juce::AudioProcessor::copyXmlToBinary (container, containerBytes);
    write (out / "state_file" / "jucehost-vst3-container", bytesOf (containerBytes));

    // Index 2 is "compare-b-delta-eco", so the parameter-tree text comes from the state with both
    // compare slots in use.
    const auto text = xmlTextOf (states[2].bytes);
    write (out / "state_file" / "parameters.xml", text.data(), text.size());
}

void writeAudioSeeds (const fs::path& out)
{
    struct Kind
    {
        const char* name;
        int format, channels, rate;
    };
    // Each entry gives the file name, the libsndfile major format combined with its sample
    // encoding, the channel count and the sample rate. The three-channel entry goes beyond mono
    // and stereo.
    const Kind kinds[] {
        { "pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100 },
        { "pcm24-mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000 },
        { "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 96000 },
        { "ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000 },
        { "pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 48000 },
        { "float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 22050 },
        { "pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000 },
        { "pcm24-mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 88200 },
        { "vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100 },
        { "opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000 },
        { "mp3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100 },
        { "float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 2, 48000 },
        { "pcm16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 1, 32000 },
        { "pcm24.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, 192000 },
        { "pcm16.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 16000 },
        { "three-channels.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 48000 },
    };

    for (const auto& kind : kinds)
    {
        // Lossy encoders need a frame or two of audio before they write anything.
        const auto lossy = (kind.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG || (kind.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
        // Lossless formats get only 48 frames, which keeps their seeds small. For example, a
        // stereo Vorbis file gets 1200 frames, which is 2400 samples.
        const auto frames = lossy ? 1200 : 48;
        // Samples are interleaved frame by frame, which is the layout sf_writef_float reads, so
        // the vector holds frames × channels floats.
        std::vector<float> samples ((size_t) (frames * kind.channels));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * (float) std::sin (0.1 * (double) i);

        const auto file = out / "audio_file" / kind.name;
        fs::create_directories (file.parent_path());
        SF_INFO info {};
        info.samplerate = kind.rate;
        info.channels = kind.channels;
        info.format = kind.format;
        // Opening for writing fails when this libsndfile build cannot write the requested format.
        // That one seed is then skipped and the loop goes on to the next kind.
        auto* handle = sf_open (file.c_str(), SFM_WRITE, &info);
        if (handle == nullptr)
        {
            // Passing a null handle to sf_strerror reports the error from the failed open.
            std::fprintf (stderr, "skipped %s: %s\n", kind.name, sf_strerror (nullptr));
            continue;
        }
        sf_writef_float (handle, samples.data(), frames);
        sf_close (handle);
    }
}

void writeProcessorSeeds (const fs::path& out)
{
    // Bytes as ProcessorStreamFuzz.cpp reads them. A prepare is: rate choice (u16; even picks a
    // common rate), block size (u16, 1 + n % 4096), release flag (byte). A block is: op (4..7),
    // size (u16, 1 + n % 8192), fill kind, amplitude (float), seed (u16), spot count, spots.
    const std::vector<std::pair<const char*, Bytes>> programs {
        { "stereo-48k-noise-blocks",
          { 1, 10, 0, 0, 2, 1,
            4, 0xff, 1, 1, 0, 0, 0, 0, 7, 0, 0,
            4, 0x3f, 0, 2, 0, 0, 0, 0, 9, 0, 0,
            1, 0, 0, 200 } },
        { "mono-8k-prepared-1-block-4096",
          { 0, 0, 0, 0, 0, 1,
            4, 0xff, 0x0f, 6, 0, 0, 0, 0, 1, 0, 0 } },
        { "nan-and-inf-spots",
          { 1, 10, 0, 0, 2, 1,
            5, 0xff, 1, 1, 0, 0, 0, 0, 3, 0, 3, 0, 10, 0, 0x00, 0x00, 0xc0, 0x7f, 1, 20, 0, 0x00, 0x00, 0x80, 0x7f, 0, 30, 0, 0x00, 0x00, 0x80, 0xff,
            5, 0xff, 1, 1, 0, 0, 0, 0, 3, 0 } },
        { "huge-constant-then-silence",
          { 1, 10, 0, 0, 2, 1,
            6, 0x00, 2, 3, 0xff, 0xff, 0x7f, 0x7f, 0, 0, 0,
            6, 0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "denormals-384k",
          { 1, 22, 0, 0xff, 0x0f, 1,
            7, 0x00, 0x10, 4, 0, 0, 0, 0, 0, 0, 0 } },
        { "parameters-both-ways-and-reprepare",
          { 1, 10, 0, 0, 2, 1,
            1, 0, 4, 200, 2, 1, 5, 1, 1, 0, 0x7f, 1, 3, 2, 1, 2, 6, 3, 0xff, 0xff,
            4, 0xff, 1, 1, 0, 0, 0, 0, 7, 0, 0,
            0, 13, 0x40, 0x10, 0x00, 0,
            4, 0xff, 0x1f, 1, 0, 0, 0, 0, 7, 0, 0,
            3,
            4, 0xff, 1, 1, 0, 0, 0, 0, 7, 0, 0 } },
    };

    // Each program becomes one file, named after its key, in the processor folder.
    for (const auto& [name, bytes] : programs)
        write (out / "processor" / name, bytes);
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument, the output folder, is accepted; anything else prints the usage text
    // and exits with status 2.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quellion_fuzz_seeds DIR (normally tests/fuzz/corpus)\n");
        return 2;
    }

    // The framework stays initialised until main returns, so every processor created while writing
    // the state seeds is built and destroyed inside it.
    const juce::ScopedJuceInitialiser_GUI framework;
    const fs::path out (argv[1]);
    // The state seeds are written first. The audio and processor seeds do not depend on them, so
    // those two calls could run in any order.
    writeStateSeeds (out);
    writeAudioSeeds (out);
    writeProcessorSeeds (out);
    std::printf ("seed corpora written to %s\n", out.c_str());
    return 0;
}
