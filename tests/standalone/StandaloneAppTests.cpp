// The Standalone app as a user meets it: started in an X server of its own, clicked with real X
// pointer events (xdotool), looked at through screenshots of the whole screen, closed as a window
// manager closes a window, and judged by the state it saves on the way out.
//
// What each click should show comes from the real editor drawn off-screen in the same state, so
// the test follows the artwork rather than hard-coded colours. Without an X server, xdotool or
// ImageMagick's `import` on this machine the test is skipped, never passed.

#include "EditorSnapshots.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using quellion::editor::PanelState;
using Access = EditorTestAccess;

std::optional<juce::File> findExecutable (const juce::String& name)
{
    for (auto dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        const auto file = juce::File (dir).getChildFile (name);
        if (file.existsAsFile() && file.hasReadAccess())
            return file;
    }
    return std::nullopt;
}

// Runs a short command to completion; empty when it fails or overruns.
std::optional<juce::String> runToCompletion (const juce::StringArray& command, int timeoutMs = 10000)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs) || process.getExitCode() != 0)
        return std::nullopt;

    return output;
}

// An Xvfb server of the test's own, stopped with the test.
class XServer
{
public:
    static std::unique_ptr<XServer> start (const juce::File& xvfb)
    {
        // Display numbers well above the usual ones: a process that has no DISPLAY (this test
        // program, run by hand) falls back to :0, and must not end up on this server.
        for (int number = 50; number < 100; ++number)
        {
            if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                continue;

            auto server = std::unique_ptr<XServer> (new XServer());
            server->name = ":" + juce::String (number);
            // -noreset keeps the atoms made below when the last client leaves.
            if (! server->process.start (juce::StringArray { xvfb.getFullPathName(), server->name, "-nolisten", "tcp",
                                                             "-noreset", "-screen", "0", "640x720x24" },
                                         0))
                return nullptr;

            for (int attempt = 0; attempt < 100 && server->process.isRunning(); ++attempt)
            {
                if (auto* display = XOpenDisplay (server->name.toRawUTF8()))
                {
                    // A window manager would have made the window-protocol atoms long before any
                    // app starts; JUCE's windows announce only protocols whose atoms exist, so a
                    // bare server needs them here, or the app could not be asked to close.
                    for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                        XInternAtom (display, atom, False);
                    XCloseDisplay (display);
                    return server;
                }
                std::this_thread::sleep_for (50ms);
            }
        }
        return nullptr;
    }

    ~XServer() { process.kill(); }

    juce::String name;

private:
    XServer() = default;
    juce::ChildProcess process;
};

struct Tools
{
    juce::File xvfb, xdotool, import, env;
};

std::optional<Tools> findTools()
{
    auto xvfb = findExecutable ("Xvfb");
    auto xdotool = findExecutable ("xdotool");
    auto import = findExecutable ("import");
    auto env = findExecutable ("env");
    if (! (xvfb && xdotool && import && env))
        return std::nullopt;
    return Tools { *xvfb, *xdotool, *import, *env };
}

// The editor drawn off-screen in a state, with where its controls sit.
struct ExpectedEditor
{
    juce::Image picture;
    juce::Rectangle<int> strong, follow, autoGain, guide;
};

ExpectedEditor drawExpected (const PanelState& state)
{
    auto open = quellion::snapshots::openEditor();
    quellion::snapshots::applyState (open, state);
    auto& e = *open.editor;

    ExpectedEditor expected;
    expected.picture = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    expected.strong = Access::strongButton (e).getBounds();
    expected.follow = Access::focusFollowToggle (e).getBounds();
    expected.autoGain = Access::autoGainToggle (e).getBounds();
    expected.guide = Access::guideModeButton (e).getBounds();
    return expected;
}

// Mean absolute difference per channel (0..255) between `area` of `expected` and the same area
// of `screen` placed at `origin`.
double meanDifference (const juce::Image& screen, juce::Point<int> origin, const juce::Image& expected,
                       juce::Rectangle<int> area)
{
    const juce::Image::BitmapData s (screen, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData x (expected, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int xPos = area.getX(); xPos < area.getRight(); ++xPos)
        {
            const int sx = origin.x + xPos, sy = origin.y + y;
            if (sx < 0 || sy < 0 || sx >= screen.getWidth() || sy >= screen.getHeight())
                return 255.0;

            const auto a = s.getPixelColour (sx, sy), b = x.getPixelColour (xPos, y);
            sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue());
            count += 3;
        }

    return count > 0 ? sum / count : 255.0;
}

// Where on the screen the editor shows: the offset where a sparse grid of its pixels matches
// best. The window's title bar and any notice above the editor are the app's, so the editor's
// place is found rather than assumed.
std::optional<juce::Point<int>> locateEditor (const juce::Image& screen, const juce::Image& expected)
{
    const juce::Image::BitmapData s (screen, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData x (expected, juce::Image::BitmapData::readOnly);
    std::vector<std::pair<juce::Point<int>, juce::Colour>> samples;
    for (int y = 4; y < expected.getHeight(); y += 23)
        for (int xPos = 3; xPos < expected.getWidth(); xPos += 17)
            samples.push_back ({ { xPos, y }, x.getPixelColour (xPos, y) });

    double best = 1.0e30;
    juce::Point<int> bestOrigin;
    for (int oy = 0; oy + expected.getHeight() <= screen.getHeight(); ++oy)
        for (int ox = 0; ox + expected.getWidth() <= screen.getWidth(); ++ox)
        {
            double sum = 0.0;
            for (const auto& [p, colour] : samples)
            {
                const auto c = s.getPixelColour (ox + p.x, oy + p.y);
                sum += std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen())
                       + std::abs (c.getBlue() - colour.getBlue());
                if (sum >= best)
                    break;
            }
            if (sum < best)
            {
                best = sum;
                bestOrigin = { ox, oy };
            }
        }

    if (best / (3.0 * (double) samples.size()) > 12.0)
        return std::nullopt;
    return bestOrigin;
}

class StandaloneApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File app (QUELLION_STANDALONE_APP);
        if (! app.existsAsFile())
            GTEST_SKIP() << "the Standalone app is not built: " << app.getFullPathName();

        auto found = findTools();
        if (! found)
            GTEST_SKIP() << "needs Xvfb, xdotool, ImageMagick's import and env on the PATH";
        tools = *found;

        server = XServer::start (tools.xvfb);
        if (server == nullptr)
            GTEST_SKIP() << "no X server could be started";

        // A home of its own, so the app's settings start empty and are read back from a known place.
        home = juce::File::createTempFile ("quellion-standalone-home");
        ASSERT_TRUE (home.createDirectory());

        ASSERT_TRUE (appProcess.start (juce::StringArray { tools.env.getFullPathName(), "HOME=" + home.getFullPathName(),
                                                           "DISPLAY=" + server->name, app.getFullPathName() },
                                       0));
    }

    void TearDown() override
    {
        if (appProcess.isRunning())
            appProcess.kill();
        server.reset();
        if (home.isDirectory())
            home.deleteRecursively();
    }

    std::optional<juce::String> onDisplay (juce::StringArray command)
    {
        command.insert (0, "DISPLAY=" + server->name);
        command.insert (0, tools.env.getFullPathName());
        return runToCompletion (command);
    }

    juce::Image screenshot()
    {
        const auto file = home.getChildFile ("screen.png");
        file.deleteFile();
        if (! onDisplay ({ tools.import.getFullPathName(), "-window", "root", "png:" + file.getFullPathName() }))
            return {};
        return juce::ImageFileFormat::loadFrom (file);
    }

    // The app's top-level window, once it is mapped.
    std::optional<::Window> waitForWindow()
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (auto ids = onDisplay ({ tools.xdotool.getFullPathName(), "search", "--onlyvisible", "--name", "Quellion" }))
            {
                const auto first = juce::StringArray::fromLines (ids->trim())[0];
                if (first.isNotEmpty() && first.containsOnly ("0123456789"))
                    return (::Window) first.getLargeIntValue();
            }
            std::this_thread::sleep_for (100ms);
        }
        return std::nullopt;
    }

    void click (juce::Point<int> screenPoint)
    {
        ASSERT_TRUE (onDisplay ({ tools.xdotool.getFullPathName(), "mousemove", juce::String (screenPoint.x),
                                  juce::String (screenPoint.y), "click", "1" }));
    }

    // Waits until `area` of the screen matches the expected picture, and returns the last
    // difference seen.
    double waitForMatch (juce::Point<int> origin, const juce::Image& expected, juce::Rectangle<int> area)
    {
        double difference = 255.0;
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            const auto screen = screenshot();
            if (screen.isValid())
                difference = meanDifference (screen, origin, expected, area);
            if (difference < matchTolerance)
                break;
            std::this_thread::sleep_for (100ms);
        }
        return difference;
    }

    // What a window manager sends when the user closes a window.
    bool requestClose (::Window window)
    {
        auto* display = XOpenDisplay (server->name.toRawUTF8());
        if (display == nullptr)
            return false;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        const bool sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
        XSync (display, False);
        XCloseDisplay (display);
        return sent;
    }

    // Per channel, out of 255: what JUCE's software renderer in two processes may differ by.
    static constexpr double matchTolerance = 4.0;

    Tools tools;
    std::unique_ptr<XServer> server;
    juce::File home;
    juce::ChildProcess appProcess;
};

TEST_F (StandaloneApp, ClicksChangeWhatTheEditorShowsAndTheAppSavesThem)
{
    const auto window = waitForWindow();
    ASSERT_TRUE (window.has_value()) << "the app's window never appeared";

    PanelState state;
    auto expected = drawExpected (state);

    // The first picture can lag the window's mapping by a frame or two.
    std::optional<juce::Point<int>> origin;
    for (int attempt = 0; attempt < 40 && ! origin; ++attempt)
    {
        origin = locateEditor (screenshot(), expected.picture);
        if (! origin)
            std::this_thread::sleep_for (100ms);
    }
    ASSERT_TRUE (origin.has_value()) << "the editor is not on the screen";

    struct Step
    {
        const char* what;
        juce::Rectangle<int> ExpectedEditor::*control;
        std::function<void (PanelState&)> change;
    };
    const Step steps[] = {
        { "the Strong slice", &ExpectedEditor::strong, [] (PanelState& s) { s.modeId = 3; } },
        { "FOLLOW", &ExpectedEditor::follow, [] (PanelState& s) { s.focusFollowOn = ! s.focusFollowOn; } },
        { "AUTO GAIN", &ExpectedEditor::autoGain, [] (PanelState& s) { s.autoGainOn = ! s.autoGainOn; } },
        { "G", &ExpectedEditor::guide, [] (PanelState& s) { s.guideModeOpen = true; s.guideOverlayAlpha = 1.0f; } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto area = expected.*step.control;
        const auto before = expected.picture;
        step.change (state);
        expected = drawExpected (state);

        // The click must show: before it the control looks as it did, after it as in the new state.
        ASSERT_GT (meanDifference (before, {}, expected.picture, area), 2.0 * matchTolerance)
            << "the two states look alike here, so this step would prove nothing";
        EXPECT_LT (waitForMatch (*origin, before, area), matchTolerance) << "before the click";
        click (*origin + area.getCentre());
        EXPECT_LT (waitForMatch (*origin, expected.picture, area), matchTolerance) << "after the click";
    }

    ASSERT_TRUE (requestClose (*window));
    ASSERT_TRUE (appProcess.waitForProcessToFinish (15000)) << "the app did not quit when its window was closed";

    // The app keeps the plug-in's state in its settings file; a fresh processor reads it back.
    const auto settings = home.getChildFile (".config/Quellion.settings");
    ASSERT_TRUE (settings.existsAsFile()) << settings.getFullPathName();
    const auto xml = juce::XmlDocument::parse (settings);
    ASSERT_NE (xml, nullptr);

    juce::String encodedState;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
            encodedState = value->getStringAttribute ("val");
    ASSERT_TRUE (encodedState.isNotEmpty()) << "no saved plug-in state";

    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (encodedState));
    QuellionAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    const auto value = [&] (const char* id) { return restored.parameters.getRawParameterValue (id)->load(); };
    EXPECT_EQ (value (ParamIDs::mode), 2.0f) << "Strong";
    EXPECT_EQ (value (ParamIDs::focusFollowing), 0.0f) << "FOLLOW was on and was clicked once";
    EXPECT_EQ (value (ParamIDs::autoGain), 0.0f) << "AUTO GAIN was on and was clicked once";
    EXPECT_EQ (value (ParamIDs::focus), 25.0f) << "nothing else changed";
}
} // namespace
