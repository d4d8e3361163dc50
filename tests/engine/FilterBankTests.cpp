// The analysis and dynamic filter designs, measured from their coefficients.

#include "EngineTestSupport.h"

using namespace quellion::test;

namespace
{
// Base centre frequencies of the five dynamic bands, in the order updateDynamicFilters takes its
// frequency arguments; a freshly prepared processor designs each band flat at these.
constexpr std::array<float, 5> baseFrequencies { 320.0f, 2600.0f, 4200.0f, 520.0f, 920.0f };

// Dynamic filters are stored two per band with channels interleaved, so band 2 on channel 1 is
// element 5.
juce::IIRCoefficients dynamicDesign (const QuellionAudioProcessor& p, int band, int channel)
{
    return state (p).dynamicFilters()[(size_t) (band * 2 + channel)].getCoefficients();
}

// Exact equality, not a tolerance: the engine's designs are required to be bit-identical to the
// framework's own makePeakFilter, makeBandPass and makeHighPass results.
void expectSameCoefficients (const juce::IIRCoefficients& a, const juce::IIRCoefficients& b)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (a.coefficients[i], b.coefficients[i]) << "coefficient " << i;
}

/** Frequency of the largest deviation from 0 dB, found on a fine logarithmic grid. */
double peakFrequency (const juce::IIRCoefficients& c, double sampleRate)
{
    // If no grid point deviates from 0 dB, 0 Hz is returned.
    double best = 0.0, bestFrequency = 0.0;
    // Each step multiplies by 1.0005, so near 2600 Hz the grid spacing is about 1.3 Hz, well
    // inside the 5 Hz tolerance; the scan stops below 0.45 of the rate (21.6 kHz at 48 kHz).
    for (double f = 100.0; f < 0.45 * sampleRate; f *= 1.0005)
    {
        const auto r = std::abs (responseDb (c, f, sampleRate));
        // Strict comparison keeps the lower frequency when two points tie.
        if (r > best)
        {
            best = r;
            bestFrequency = f;
        }
    }
    return bestFrequency;
}
} // namespace

TEST (FilterBank, ZeroDecibelDesignsAreFlatWhateverTheFrequencies)
{
    auto p = makePrepared (2, 48000.0);

    // The second set lies far outside every band's limits (1 Hz, 20 kHz), so flatness is also
    // checked for designs whose frequency has been clamped.
    const std::array<std::array<float, 5>, 3> frequencySets { {
        { 320.0f, 2600.0f, 4200.0f, 520.0f, 920.0f },
        { 100.0f, 10000.0f, 1.0f, 5000.0f, 20000.0f },
        { 680.0f, 1800.0f, 7200.0f, 360.0f, 1450.0f },
    } };

    for (const auto& f : frequencySets)
    {
        // Five gains in dB, then five frequencies. A peak filter at 0 dB has unit gain everywhere,
        // so wherever the frequency ends up the response stays within 1e-5 dB of flat.
        engine (*p).updateDynamicFilters (0, 0, 0, 0, 0, f[0], f[1], f[2], f[3], f[4]);
        for (int band = 0; band < 5; ++band)
            for (int channel = 0; channel < 2; ++channel)
                for (double hz : { 20.0, 100.0, 320.0, 1000.0, 2600.0, 4200.0, 10000.0, 20000.0 })
                    EXPECT_NEAR (responseDb (dynamicDesign (*p, band, channel), hz, 48000.0), 0.0, 1.0e-5)
                        << "band " << band << " at " << hz << " Hz";
    }
}

TEST (FilterBank, SixDecibelPresenceBoostOnBothChannels)
{
    auto p = makePrepared (2, 48000.0);
    // Only band 1 gets a boost; every other band is designed at 0 dB.
    engine (*p).updateDynamicFilters (0, 6.0f, 0, 0, 0, 320, 2600, 4200, 520, 920);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto c = dynamicDesign (*p, 1, channel);
        // A peak design reaches its full gain at the centre frequency, so the response there is 6
        // dB.
        EXPECT_NEAR (responseDb (c, 2600.0, 48000.0), 6.0, 1.0e-4);
        // 1000 and 8000 Hz are each more than an octave from 2600 Hz, where the boost must have
        // fallen below half.
        EXPECT_LT (responseDb (c, 1000.0, 48000.0), 3.0);
        EXPECT_LT (responseDb (c, 8000.0, 48000.0), 3.0);
        EXPECT_NEAR (peakFrequency (c, 48000.0), 2600.0, 5.0);
    }
    // The other bands stay flat.
    EXPECT_NEAR (responseDb (dynamicDesign (*p, 0, 0), 320.0, 48000.0), 0.0, 1.0e-5);
}

TEST (FilterBank, CentreFrequencyLimitsPerBand)
{
    struct Case
    {
        int band;
        float argument;
        double designed;
    };

    // Each case gives the argument passed and the frequency the design must use. Arguments outside
    // a band's range clamp to its limits (band 0 240 to 680, band 1 1800 to 4800, band 2 3000 to
    // 7200, band 3 360 to 760, band 4 720 to 1450); e.g. band 2 given 10000 Hz is designed at 7200
    // Hz, while 5000 Hz passes unchanged.
    const Case cases[] = {
        { 0, 100.0f, 240.0 },  { 0, 1000.0f, 680.0 },   { 0, 500.0f, 500.0 },
        { 1, 1000.0f, 1800.0 }, { 1, 9000.0f, 4800.0 },  { 1, 3000.0f, 3000.0 },
        { 2, 10000.0f, 7200.0 }, { 2, 2000.0f, 3000.0 }, { 2, 5000.0f, 5000.0 },
        { 3, 100.0f, 360.0 },  { 3, 900.0f, 760.0 },    { 3, 600.0f, 600.0 },
        { 4, 1000.0f, 1000.0 }, { 4, 300.0f, 720.0 },   { 4, 3000.0f, 1450.0 },
    };
    // Per-band Q the engine is expected to use, in band order.
    const std::array<double, 5> qs { 0.65, 0.85, 0.9, 0.78, 0.82 };

    auto p = makePrepared (2, 48000.0);

    for (const auto& c : cases)
    {
        // Only the band under test is moved and boosted by 3 dB; the rest stay at 0 dB and their
        // bases.
        std::array<float, 5> gains { 0, 0, 0, 0, 0 };
        auto frequencies = baseFrequencies;
        gains[(size_t) c.band] = 3.0f;
        frequencies[(size_t) c.band] = c.argument;
        engine (*p).updateDynamicFilters (gains[0], gains[1], gains[2], gains[3], gains[4],
                                 frequencies[0], frequencies[1], frequencies[2], frequencies[3], frequencies[4]);

        const auto expected = juce::IIRCoefficients::makePeakFilter (48000.0, c.designed, qs[(size_t) c.band],
                                                                     juce::Decibels::decibelsToGain (3.0f));
        SCOPED_TRACE (testing::Message() << "band " << c.band << " argument " << c.argument);
        expectSameCoefficients (dynamicDesign (*p, c.band, 0), expected);
        expectSameCoefficients (dynamicDesign (*p, c.band, 1), expected);
    }
}

TEST (FilterBank, AnalysisBandsAt48k)
{
    auto p = makePrepared (2, 48000.0);
    // Band-pass centres of the first five analysis filters; a band-pass design has 0 dB at its
    // centre.
    const double centres[] = { 70.0, 260.0, 900.0, 2600.0, 6000.0 };

    for (size_t b = 0; b < 5; ++b)
    {
        const auto c = state (*p).analysisFilters()[b].getCoefficients();
        EXPECT_NEAR (responseDb (c, centres[b], 48000.0), 0.0, 1.0e-4) << "band-pass " << centres[b];
        // Two octaves either side the band-pass must be at least 6 dB down.
        EXPECT_LT (responseDb (c, centres[b] * 4.0, 48000.0), -6.0);
        EXPECT_LT (responseDb (c, centres[b] / 4.0, 48000.0), -6.0);
    }

    const auto highPass = state (*p).analysisFilters()[5].getCoefficients();
    // 20·log10(1/√2) = -3.0103 dB: the framework's high-pass uses Q 1/√2, so the cutoff sits 3 dB
    // down.
    EXPECT_NEAR (responseDb (highPass, 8000.0, 48000.0), -3.0103, 1.0e-3);
    EXPECT_LT (responseDb (highPass, 2000.0, 48000.0), -20.0);
    EXPECT_NEAR (responseDb (highPass, 20000.0, 48000.0), 0.0, 0.1);

    // Exactly the framework's designs for this rate.
    expectSameCoefficients (state (*p).analysisFilters()[2].getCoefficients(), juce::IIRCoefficients::makeBandPass (48000.0, 900.0, 0.75));
    expectSameCoefficients (highPass, juce::IIRCoefficients::makeHighPass (48000.0, 8000.0));
}

TEST (FilterBank, PrepareGivesFlatDynamicDesignsAtTheBases)
{
    // A rate other than 48 kHz shows prepare designs for the rate it is given; gain 1.0 is linear
    // unity, i.e. 0 dB.
    auto p = makePrepared (2, 44100.0);
    const std::array<double, 5> qs { 0.65, 0.85, 0.9, 0.78, 0.82 };
    for (int band = 0; band < 5; ++band)
        for (int channel = 0; channel < 2; ++channel)
            expectSameCoefficients (dynamicDesign (*p, band, channel),
                                    juce::IIRCoefficients::makePeakFilter (44100.0, baseFrequencies[(size_t) band], qs[(size_t) band], 1.0f));
}

TEST (FilterBank, SameArgumentsTwiceDoNotDisturbARunningSignal)
{
    // Two identical processors, one of which has its designs recomputed mid-stream with the
    // same arguments: the output must not change at all.
    auto a = makePrepared (1, 48000.0);
    // Both processors start identical, so before each block b's stored gains and frequencies equal
    // those a will use.
    auto b = makePrepared (1, 48000.0);
    const auto input = sine (0.5f, 1000.0);

    std::vector<float> outA, outB;
    for (int block = 0; block < 8; ++block)
    {
        auto bufferA = makeBlock (1, 256, input, block * 256);
        auto bufferB = makeBlock (1, 256, input, block * 256);
        process (*a, bufferA);
        // Redesigning with unchanged arguments must leave the running filter state alone; any
        // reset would show as a sample mismatch in the block that follows.
        engine (*b).updateDynamicFilters (state (*b).dynamicGainsDb[0], state (*b).dynamicGainsDb[1], state (*b).dynamicGainsDb[2], state (*b).dynamicGainsDb[3], state (*b).dynamicGainsDb[4],
                                 state (*b).dynamicFrequencies[0], state (*b).dynamicFrequencies[1], state (*b).dynamicFrequencies[2], state (*b).dynamicFrequencies[3], state (*b).dynamicFrequencies[4]);
        process (*b, bufferB);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (bufferA.getSample (0, i), bufferB.getSample (0, i)) << "block " << block << " sample " << i;
    }
}

//==============================================================================
// Rates at which a design frequency would reach Nyquist: every design stays finite and stable,
// and designs below Nyquist are exactly the framework's.
TEST (FilterBank, DesignsStayStableAtLowSampleRates)
{
    // From 8 to 16 kHz the 8 kHz high-pass is at or above Nyquist; 384 kHz covers the opposite
    // end.
    for (double rate : { 8000.0, 11025.0, 12000.0, 14400.0, 16000.0, 22050.0, 32000.0, 44100.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto p = makePrepared (2, rate);
        // Frequencies at the band upper limits, so the 7200 Hz design passes Nyquist at rates of
        // 14400 and below.
        engine (*p).updateDynamicFilters (-3.0f, 2.0f, 2.5f, -2.0f, -1.5f, 680.0f, 4800.0f, 7200.0f, 760.0f, 1450.0f);

        for (auto& filter : state (*p).analysisFilters())
        {
            EXPECT_TRUE (allFinite (filter.getCoefficients()));
            EXPECT_TRUE (isStable (filter.getCoefficients()));
        }
        for (auto& filter : state (*p).dynamicFilters())
        {
            EXPECT_TRUE (allFinite (filter.getCoefficients()));
            EXPECT_TRUE (isStable (filter.getCoefficients()));
        }

        // Exact framework designs are required only where the frequency is strictly below Nyquist;
        // otherwise just finite, stable coefficients.
        if (8000.0 < 0.5 * rate)
            expectSameCoefficients (state (*p).analysisFilters()[5].getCoefficients(), juce::IIRCoefficients::makeHighPass (rate, 8000.0));
        if (7200.0 < 0.5 * rate)
            expectSameCoefficients (dynamicDesign (*p, 2, 0),
                                    juce::IIRCoefficients::makePeakFilter (rate, 7200.0, 0.9, juce::Decibels::decibelsToGain (2.5f)));

        // Audio through the whole engine stays finite.
        const auto out = run (*p, 2, 512, 20, noise (0.9f));
        // Noise at 0.9 over 20 blocks of 512 samples on two channels; every output sample must be
        // finite.
        for (auto v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (FilterBank, LimitedDesignSitsBelowNyquist)
{
    // At 16 kHz the 8 kHz high-pass would sit exactly on Nyquist; at 12 kHz the 7.2 kHz upper
    // limit of the 4200 Hz band lies beyond it.
    auto p = makePrepared (2, 16000.0);
    // 8 kHz equals Nyquist at 16 kHz, so the high-pass is designed at 0.49 × 16000 = 7840 Hz
    // instead.
    expectSameCoefficients (state (*p).analysisFilters()[5].getCoefficients(), juce::IIRCoefficients::makeHighPass (16000.0, 0.49 * 16000.0));

    auto q = makePrepared (2, 12000.0);
    // Band 2's 7200 Hz is above the 6 kHz Nyquist here and is designed at 0.49 × 12000 = 5880 Hz.
    engine (*q).updateDynamicFilters (0, 0, 2.0f, 0, 0, 320, 2600, 7200, 520, 920);
    expectSameCoefficients (dynamicDesign (*q, 2, 1),
                            juce::IIRCoefficients::makePeakFilter (12000.0, 0.49 * 12000.0, 0.9, juce::Decibels::decibelsToGain (2.0f)));
    // 5000 Hz is below Nyquist there and stays as it is.
    engine (*q).updateDynamicFilters (0, 0, 2.0f, 0, 0, 320, 2600, 5000, 520, 920);
    expectSameCoefficients (dynamicDesign (*q, 2, 1),
                            juce::IIRCoefficients::makePeakFilter (12000.0, 5000.0, 0.9, juce::Decibels::decibelsToGain (2.0f)));
}

TEST (FilterBank, GainAtTheDecibelFloorNeverGivesNaNCoefficients)
{
    auto p = makePrepared (2, 48000.0);
    // Bands 0 to 2 get -100 dB, -200 dB and NaN, and band 0 a NaN frequency; the framework's
    // decibelsToGain returns 0 at or below -100 dB, yet every design must stay finite and stable.
    engine (*p).updateDynamicFilters (-100.0f, -200.0f, std::numeric_limits<float>::quiet_NaN(), -99.0f, 0.0f,
                             std::numeric_limits<float>::quiet_NaN(), 2600, 4200, 520, 920);
    for (auto& filter : state (*p).dynamicFilters())
    {
        EXPECT_TRUE (allFinite (filter.getCoefficients()));
        EXPECT_TRUE (isStable (filter.getCoefficients()));
    }
    // -99 dB is above the floor and is designed as it is.
    expectSameCoefficients (dynamicDesign (*p, 3, 0),
                            juce::IIRCoefficients::makePeakFilter (48000.0, 520.0, 0.78, juce::Decibels::decibelsToGain (-99.0f)));
}
