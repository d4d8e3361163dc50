// The LV2 bundle's presets as an LV2 host reads them, through lilv: listed for the plug-in, each
// with its label, and each restoring a state that sets the preset's values. The state lilv
// restores is caught by a stand-in instance and handed to a processor as the LV2 wrapper would.

#include "PluginProcessor.h"
#include "PresetFiles.h"
#include "presets/FactoryPresets.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace quellion::presets;

namespace
{
const std::string pluginUri = QUELLION_LV2_URI;
const std::string stateKey = pluginUri + ":StateString";

/** The host's URID table. */
struct UridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        const auto found = self.ids.find (uri);
        if (found != self.ids.end())
            return found->second;
        self.uris.emplace_back (uri);
        return self.ids[uri] = (LV2_URID) self.uris.size();
    }

    std::string uriOf (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1] : std::string(); }

    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map feature { this, &UridMap::map };
};

/** What the plug-in's restore() receives for one key. */
struct Retrieved
{
    std::string value;
    std::string type;
    bool found = false;
};

/** Stands in for the plug-in: lilv calls its state interface's restore(), which keeps what the
    host offers under the wrapper's key. */
struct StandIn
{
    static LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                     uint32_t, const LV2_Feature* const*)
    {
        auto& self = *static_cast<StandIn*> (handle);
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = retrieve (state, UridMap::map (&self.urids, stateKey.c_str()), &size, &type, &flags);

        if (data != nullptr)
            self.retrieved = { std::string (static_cast<const char*> (data), size), self.urids.uriOf (type), true };

        return LV2_STATE_SUCCESS;
    }

    static const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface interface { nullptr, &StandIn::restore };
        return std::string (uri) == LV2_STATE__interface ? &interface : nullptr;
    }

    explicit StandIn (UridMap& map) : urids (map) {}

    UridMap& urids;
    Retrieved retrieved;
    LV2_Descriptor descriptor { "stand-in", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &StandIn::extensionData };
    LilvInstance instance { &descriptor, this, nullptr };
};

class LilvPresets : public testing::Test
{
protected:
    void SetUp() override
    {
        // Only the built bundle: a copy installed in the user's folders must not answer instead.
        auto* bundle = lilv_new_file_uri (world.get(), nullptr, (std::string (QUELLION_LV2_BUNDLE_DIR) + "/").c_str());
        lilv_world_load_bundle (world.get(), bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world.get(), pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri);
        lilv_node_free (uri);
        ASSERT_NE (plugin, nullptr) << "the built bundle does not describe " << pluginUri;
    }

    /** Label and URI of every preset lilv relates to the plug-in. */
    std::map<std::string, std::string> listedPresets()
    {
        std::map<std::string, std::string> byLabel;
        auto* presetClass = lilv_new_uri (world.get(), LV2_PRESETS__Preset);
        auto* label = lilv_new_uri (world.get(), LILV_NS_RDFS "label");
        auto* presets = lilv_plugin_get_related (plugin, presetClass);

        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (world.get(), preset);
            auto* name = lilv_world_get (world.get(), preset, label, nullptr);
            byLabel[name != nullptr ? lilv_node_as_string (name) : ""] = lilv_node_as_uri (preset);
            lilv_node_free (name);
        }

        lilv_nodes_free (presets);
        lilv_node_free (label);
        lilv_node_free (presetClass);
        return byLabel;
    }

    std::unique_ptr<LilvWorld, void (*) (LilvWorld*)> world { lilv_world_new(), &lilv_world_free };
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
};
} // namespace

TEST_F (LilvPresets, EveryFactoryPresetIsListedForThePlugin)
{
    const auto listed = listedPresets();

    for (const auto& preset : factoryPresets)
    {
        const auto found = listed.find (preset.name);
        ASSERT_NE (found, listed.end()) << preset.name << " is not listed";
        EXPECT_EQ (found->second, lv2PresetUri (pluginUri, preset).toStdString());
    }

    // Besides them only the framework's entry for the plug-in's one program.
    EXPECT_EQ (listed.size(), factoryPresets.size() + 1);
}

TEST_F (LilvPresets, EachRestoresTheStateThatSetsItsValues)
{
    for (const auto& preset : factoryPresets)
    {
        auto* node = lilv_new_uri (world.get(), lv2PresetUri (pluginUri, preset).toRawUTF8());
        lilv_world_load_resource (world.get(), node);
        std::unique_ptr<LilvState, void (*) (LilvState*)> state (lilv_state_new_from_world (world.get(), &urids.feature, node), &lilv_state_free);
        lilv_node_free (node);
        ASSERT_NE (state, nullptr) << preset.name;

        EXPECT_STREQ (lilv_state_get_label (state.get()), preset.name);
        EXPECT_STREQ (lilv_node_as_uri (lilv_state_get_plugin_uri (state.get())), pluginUri.c_str());
        EXPECT_EQ (lilv_state_get_num_properties (state.get()), 1u) << preset.name;

        StandIn standIn (urids);
        lilv_state_restore (state.get(), &standIn.instance, nullptr, nullptr, 0, nullptr);
        ASSERT_TRUE (standIn.retrieved.found) << preset.name << ": no state under " << stateKey;

        // The wrapper reads this key only as an atom:String, text it decodes and hands the plug-in.
        EXPECT_EQ (standIn.retrieved.type, LV2_ATOM__String) << preset.name;

        auto text = standIn.retrieved.value;
        while (! text.empty() && text.back() == '\0')
            text.pop_back();

        juce::MemoryBlock block;
        ASSERT_TRUE (block.fromBase64Encoding (text)) << preset.name;

        QuellionAudioProcessor processor;
        processor.parameters.getParameter (ParamIDs::outputMode)->setValueNotifyingHost (1.0f);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_TRUE (matchesFactoryPreset (preset, processor)) << preset.name;
        // A whole state: Output back to its default.
        EXPECT_EQ (processor.getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Processed) << preset.name;
    }
}
