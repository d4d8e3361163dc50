#include "PresetFiles.h"

#include "PluginProcessor.h"
#include "presets/FactoryPresets.h"

#if JUCE_VST3_CAN_REPLACE_VST2
 #error "the VST3 wrapper then derives its class ID and state framing from the VST2 ID: vst3ComponentClassId() and vst3ComponentState() would not match it"
#endif

namespace quellion::presets
{
juce::MemoryBlock presetState (const FactoryPreset& preset)
{
    QuellionAudioProcessor processor;
    applyFactoryPreset (preset, processor);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

juce::String presetSlug (const FactoryPreset& preset)
{
    return juce::String (preset.name).toLowerCase().replaceCharacter (' ', '-');
}

//==============================================================================
juce::String lv2PresetUri (const juce::String& pluginUri, const FactoryPreset& preset)
{
    return pluginUri + "/presets/" + presetSlug (preset);
}

namespace
{
/** A Turtle string literal; the texts in the table hold no quotes or backslashes, but a name
    someone adds later might. */
juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

const char* const manifestBegin = "# Factory presets: begin";
const char* const manifestEnd = "# Factory presets: end";
} // namespace

juce::String lv2PresetsTurtle (const juce::String& pluginUri)
{
    const auto stateKey = pluginUri + ":StateString";

    juce::String ttl;
    ttl << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "\n"
           // The wrapper stores and restores its whole state under this key; validators want
           // every property a file uses defined.
           "<" << stateKey << ">\n"
           "\ta rdf:Property ;\n"
           "\trdfs:label \"State\" ;\n"
           "\trdfs:comment \"The plug-in's saved state, as text.\" ;\n"
           "\trdfs:range atom:String .\n";

    for (const auto& preset : factoryPresets)
    {
        // The state in the wrapper's own text form (the framework's base-64 variant), which uses
        // no character Turtle would need escaped.
        const auto stateText = presetState (preset).toBase64Encoding();

        ttl << "\n<" << lv2PresetUri (pluginUri, preset) << ">\n"
               "\ta pset:Preset ;\n"
               "\tlv2:appliesTo <" << pluginUri << "> ;\n"
               "\trdfs:label " << turtleString (preset.name) << " ;\n"
               "\trdfs:comment " << turtleString (preset.purpose) << " ;\n"
               "\tstate:state [\n"
               "\t\t<" << stateKey << "> " << turtleString (stateText) << "\n"
               "\t] .\n";
    }

    return ttl;
}

juce::String addPresetsToLv2Bundle (const juce::File& bundle, const juce::String& pluginUri)
{
    const auto manifestFile = bundle.getChildFile ("manifest.ttl");

    if (! manifestFile.existsAsFile())
        return "no manifest.ttl in " + bundle.getFullPathName();

    if (! bundle.getChildFile ("presets.ttl").replaceWithText (lv2PresetsTurtle (pluginUri), false, false, "\n"))
        return "could not write presets.ttl into " + bundle.getFullPathName();

    // Hosts find presets through the manifest; their labels and states are read from presets.ttl
    // only when needed.
    juce::String entries;
    entries << manifestBegin << "\n"
            << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";

    for (const auto& preset : factoryPresets)
        entries << "\n<" << lv2PresetUri (pluginUri, preset) << ">\n"
                   "\ta pset:Preset ;\n"
                   "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                   "\trdfs:seeAlso <presets.ttl> .\n";

    entries << manifestEnd << "\n";

    auto manifest = manifestFile.loadFileAsString();
    const auto begin = manifest.indexOf (manifestBegin);

    if (begin >= 0)
    {
        const auto end = manifest.indexOf (begin, manifestEnd);
        const auto after = end < 0 ? manifest.length() : end + (int) std::strlen (manifestEnd) + 1;
        manifest = manifest.substring (0, begin) + manifest.substring (after);
    }

    if (! manifest.endsWith ("\n\n"))
        manifest << (manifest.endsWith ("\n") ? "\n" : "\n\n");

    if (! manifestFile.replaceWithText (manifest + entries, false, false, "\n"))
        return "could not rewrite " + manifestFile.getFullPathName();

    return {};
}

//==============================================================================
juce::String vst3ComponentClassId()
{
    // The VST3 wrapper declares its component's class ID from two fixed words and the plug-in's
    // manufacturer and product codes; the file format writes it as four 32-bit words in hex.
    const juce::uint32 words[] = { 0xABCDEF01u, 0x9182FAEBu, (juce::uint32) JucePlugin_ManufacturerCode,
                                   (juce::uint32) JucePlugin_PluginCode };

    juce::String id;
    for (auto word : words)
        id << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();

    return id;
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());

    // The wrapper's own section, as it writes it for a plug-in without a bypass parameter of its
    // own: a zero, its private tree (bypass off), that tree's size, and the marker.
    const auto marker = juce::String ("JUCEPrivateData");
    out.writeInt64 (0);

    juce::MemoryOutputStream privateData;
    juce::ValueTree tree (juce::Identifier { marker });
    tree.setProperty ("Bypass", juce::var (false), nullptr);
    tree.writeToStream (privateData);

    out.write (privateData.getData(), privateData.getDataSize());
    out.writeInt64 ((juce::int64) privateData.getDataSize());
    out.write (marker.toRawUTF8(), marker.getNumBytesAsUTF8());

    return out.getMemoryBlock();
}

juce::MemoryBlock vst3PresetFile (const FactoryPreset& preset)
{
    const auto component = vst3ComponentState (presetState (preset));
    const auto classId = vst3ComponentClassId();
    jassert (classId.length() == 32);

    // All numbers little-endian: header id, format version 1, class ID, offset of the chunk list.
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);

    const auto headerSize = (juce::int64) (4 + 4 + 32 + 8);
    const auto componentOffset = headerSize;
    const auto componentSize = (juce::int64) component.getSize();
    const auto controllerOffset = componentOffset + componentSize;
    const auto listOffset = controllerOffset; // the controller's chunk is empty

    out.writeInt64 (listOffset);
    out.write (component.getData(), component.getSize());

    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    out.writeInt64 (componentOffset);
    out.writeInt64 (componentSize);
    out.write ("Cont", 4);
    out.writeInt64 (controllerOffset);
    out.writeInt64 (0);

    return out.getMemoryBlock();
}

juce::String vst3PresetFileName (const FactoryPreset& preset)
{
    return juce::String (preset.name) + ".vstpreset";
}

juce::String writeVst3Presets (const juce::File& folder)
{
    if (! folder.createDirectory())
        return "could not create " + folder.getFullPathName();

    // The folder holds exactly the table: a renamed preset leaves no file behind.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    for (const auto& preset : factoryPresets)
    {
        const auto file = folder.getChildFile (vst3PresetFileName (preset));
        const auto data = vst3PresetFile (preset);

        if (! file.replaceWithData (data.getData(), data.getSize()))
            return "could not write " + file.getFullPathName();
    }

    return {};
}
} // namespace quellion::presets
