// The processor driven as a hostile host would: the input is a program of preparations at sample
// rates from 8 kHz to 384 kHz, parameter changes (any float, through either path a wrapper
// uses), resets and blocks of 1 to 8192 frames, often beyond the prepared size, holding silence,
// noise, tones, constants and NaN, infinite, huge and denormal samples.
//
// After every block the output must be finite and bounded, and the readouts and the engine's
// trace in range. The bound: the largest finite input magnitude seen so far (filter memory may
// carry earlier blocks), times 60 dB. The gains that may add up are the input gain (at most
// +24 dB), the dynamic boosts (at most 1.65 + 2.45 dB, Strong), the auto gain (at most +6 dB)
// and, in Delta, the dry signal taken out at the same gain (at most +6 dB): 40.1 dB; the other
// 20 dB leave room for the overshoot of peak filters whose coefficients move every block.

#include "FuzzSupport.h"

#include <algorithm>
#include <limits>

namespace
{
using quellion::fuzz::ByteStream;
using quellion::fuzz::check;

constexpr int largestBlock = 8192;
constexpr std::int64_t mostFramesPerRun = 1 << 17;
constexpr float boundFactor = 1000.0f; // 60 dB, see above

double sampleRateFrom (ByteStream& in)
{
    static constexpr double common[] { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0,
                                       88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    const auto choice = in.u16();
    if ((choice & 1) == 0)
        return common[(choice >> 1) % std::size (common)];
    return 8000.0 + (384000.0 - 8000.0) * (double) (choice >> 1) / 32767.0;
}

void prepare (QuellionAudioProcessor& p, ByteStream& in)
{
    const auto rate = sampleRateFrom (in);
    const auto block = 1 + in.u16() % 4096;
    if (in.byte() % 4 == 0)
        p.releaseResources();
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

void changeParameter (QuellionAudioProcessor& p, ByteStream& in)
{
    const auto& parameters = p.getParameters();
    auto* parameter = parameters[in.byte() % parameters.size()];
    const auto kind = in.byte();

    float value;
    switch (kind % 4)
    {
        case 0: value = in.fraction(); break;
        case 1: value = in.anyFloat(); break; // a host that sends nonsense
        case 2: value = (in.byte() & 1) != 0 ? 1.0f : 0.0f; break;
        default: value = (float) in.u16() / 65535.0f; break;
    }

    if ((kind & 4) != 0)
    {
        // The way a plug-in wrapper applies a change on the audio thread.
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }
    else
    {
        parameter->setValueNotifyingHost (value);
    }
}

/** Fills the block; returns the largest finite magnitude in it. */
float fill (juce::AudioBuffer<float>& buffer, int channels, int frames, ByteStream& in)
{
    const auto kind = in.byte() % 7;
    const auto amplitude = in.anyFloat();
    const auto seed = in.u16();
    juce::Random random (seed);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
        {
            switch (kind)
            {
                case 0: x[i] = 0.0f; break;
                case 1: x[i] = (random.nextFloat() * 2.0f - 1.0f) * 0.5f; break;
                case 2: x[i] = (float) std::sin (0.05 * (seed % 64 + 1) * i) * 0.7f; break;
                case 3: x[i] = amplitude; break; // a constant: any float at all
                case 4: x[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-41f; break;
                case 5: x[i] = (random.nextFloat() * 2.0f - 1.0f) * (std::isfinite (amplitude) ? amplitude : 1.0f); break;
                default: x[i] = (random.nextFloat() * 2.0f - 1.0f); break;
            }
        }
    }

    // A few samples anywhere set to anything.
    for (int n = in.byte() % 8; n > 0; --n)
    {
        const auto ch = in.byte() % channels;
        const auto i = (int) (in.u16() % (unsigned) frames);
        buffer.setSample (ch, i, in.anyFloat());
    }

    auto largest = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            if (const auto v = std::abs (buffer.getSample (ch, i)); std::isfinite (v))
                largest = std::max (largest, v);
    return largest;
}

void checkTrace (const QuellionAudioProcessor& p)
{
    const auto trace = p.getEngineTrace();
    for (const auto gain : trace.dynamicGainsDb)
        check (std::isfinite (gain) && std::abs (gain) <= 7.5f, "a band gain beyond the largest any mode asks for (7.2 dB)", gain);
    for (const auto frequency : trace.dynamicFrequencies)
        check (std::isfinite (frequency) && frequency > 0.0f, "a band's centre frequency is not a frequency", frequency);
    check (std::abs (trace.autoGainDb) <= 6.0f, "the auto gain left +-6 dB", trace.autoGainDb);
    check (trace.followedFocus >= 0.0f && trace.followedFocus <= 1.0f, "the followed focus left 0..1", trace.followedFocus);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    quellion::fuzz::startFramework();
    ByteStream in (data, size);

    QuellionAudioProcessor p;
    const auto channels = 1 + in.byte() % 2;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    check (p.setBusesLayout (layout), "a mono or stereo layout was refused", channels);
    prepare (p, in);

    juce::AudioBuffer<float> buffer (channels, largestBlock);
    juce::MidiBuffer midi;
    auto largestInput = 0.0f;
    std::int64_t frames = 0;

    while (! in.empty() && frames < mostFramesPerRun)
    {
        switch (in.byte() % 8)
        {
            case 0: prepare (p, in); break;
            case 1:
            case 2: changeParameter (p, in); break;
            case 3: p.reset(); break;
            default:
            {
                const auto n = 1 + in.u16() % largestBlock;
                largestInput = std::max (largestInput, fill (buffer, channels, n, in));
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
                p.processBlock (block, midi);
                frames += n;

                const auto bound = largestInput * boundFactor;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const auto y = block.getSample (ch, i);
                        check (std::isfinite (y), "a non-finite output sample", y);
                        check (std::abs (y) <= bound || ! std::isfinite (bound), "an output sample beyond 60 dB over the largest input", y / std::max (largestInput, 1.0e-30f));
                    }

                quellion::fuzz::checkReadouts (p);
                checkTrace (p);
                break;
            }
        }
    }

    return 0;
}
