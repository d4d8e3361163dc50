// quellion_snapshot: PNG pictures of the editor in named states, at 1x and 2x display scale.
//
//   quellion_snapshot --output <dir> [--painter] [--literal]
//
// Writes <dir>/<state>@1x.png and <state>@2x.png of the real editor, put into each state through
// its test seam (with its controls, which draw themselves only in the fallback panel). With
// --painter the pictures come from the panel painter alone; with --literal the pictures drawn
// literally from the full-size artwork are written beside them (<state>@1x-literal.png). Lists
// every text that had to be shortened to fit its box.

#include "EditorSnapshots.h"
#include "session/EditorSizes.h"
#include "editor/TextDrawing.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>

namespace
{
using namespace quellion;

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

int run (const juce::StringArray& args)
{
    const int outputIndex = args.indexOf ("--output");

    if (outputIndex < 0 || outputIndex + 1 >= args.size())
    {
        std::cerr << "usage: quellion_snapshot --output <dir> [--painter] [--literal]\n";
        return 2;
    }

    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (args[outputIndex + 1]);
    const bool literal = args.contains ("--literal");
    const bool painterOnly = args.contains ("--painter");

    if (! dir.createDirectory())
    {
        std::cerr << "cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    // Lists every text that does not fit its box, once per state and scale.
    juce::StringArray shortened;
    juce::String current;
    editor::setShortenedTextObserver ([&] (const editor::ShortenedText& t)
    {
        shortened.addIfNotAlreadyThere (current + ": \"" + t.text.replace ("\n", "\\n") + "\" shown as \""
                                        + t.shown.replace ("\n", "\\n") + "\" in " + t.area.toString()
                                        + " at font height " + juce::String (t.fontHeight, 1));
    });

    for (const auto& named : snapshots::namedStates())
    {
        const auto loader = named.withoutFaceplate ? snapshots::loaderWithout ({ editor::Artwork::faceplate })
                                                   : editor::PanelPainter::Loader (editor::decodeEmbeddedArtwork);
        editor::PanelArtwork artwork;

        if (literal)
            artwork = editor::PanelArtwork::load (loader);

        for (float scale : { 1.0f, 2.0f })
        {
            const auto suffix = juce::String ("@") + juce::String ((int) scale) + "x";
            current = juce::String (named.name) + suffix;
            juce::Image image;

            if (painterOnly)
            {
                editor::PanelPainter painter (loader);
                image = snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> bounds)
                                                 { painter.paint (g, bounds, named.state); });
            }
            else
            {
                auto open = snapshots::openEditor (! named.withoutFaceplate);
                snapshots::applyState (open, named.state);
                image = snapshots::snapshotEditor (*open.editor, scale);
            }

            const auto file = dir.getChildFile (juce::String (named.name) + suffix + ".png");

            if (! writePng (image, file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }

            std::cout << file.getFullPathName() << "\n";

            if (literal)
            {
                const auto reference = snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> bounds)
                                                                { editor::paintPanelLiteral (g, bounds, named.state, artwork); });
                const auto literalFile = dir.getChildFile (juce::String (named.name) + suffix + "-literal.png");
                writePng (reference, literalFile);
                std::cout << literalFile.getFullPathName() << "\n";
            }
        }
    }

    // The editor at each size it offers, at the display's own scale: <state>-<percent>.png.
    const auto states = snapshots::namedStates();

    for (const auto* name : { "default", "delta" })
        for (const auto editorScale : session::editorScales)
        {
            const auto named = std::find_if (states.begin(), states.end(), [name] (const auto& n) { return juce::String (n.name) == name; });
            auto open = snapshots::openEditor();
            EditorTestAccess::applyEditorScale (*open.editor, editorScale);
            snapshots::applyState (open, named->state);
            current = juce::String (name) + "-" + juce::String (juce::roundToInt (editorScale * 100.0f));
            const auto file = dir.getChildFile (current + ".png");

            if (! writePng (snapshots::snapshotEditor (*open.editor, 1.0f), file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }

            std::cout << file.getFullPathName() << "\n";
        }

    editor::setShortenedTextObserver (nullptr);
    std::cout << "\nTexts shortened to fit their boxes:" << (shortened.isEmpty() ? " none" : "") << "\n";

    for (const auto& line : shortened)
        std::cout << "  " << line << "\n";

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    return run (args);
}
