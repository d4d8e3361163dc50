// The Turtle files in the built LV2 bundle, read with sord the way hosts read them, and checked
// with lv2_validate. The build corrects part of what the framework writes; these tests keep the
// corrections in place and hold the remaining validator findings to a known list.

#include <sord/sord.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <locale>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Every test reads the built bundle from this directory, and parameter URIs are built by appending
// ":" and an ID to pluginUri.
const std::string bundleDir = QUELLION_LV2_BUNDLE_DIR;
const std::string pluginUri = QUELLION_LV2_URI;

namespace ns
{
// Each prefix is joined with a local name to make a full URI, such as ns::lv2 + "Parameter". Sord
// matches nodes by the whole string, so a wrong prefix makes lookups come back empty instead of
// failing loudly.
const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
const std::string doap = "http://usefulinc.com/ns/doap#";
const std::string ui = "http://lv2plug.in/ns/extensions/ui#";
const std::string opts = "http://lv2plug.in/ns/ext/options#";
} // namespace ns

/** Numbers in Turtle use the C notation whatever the user's locale says. */
std::optional<double> parseNumber (const std::string& text)
{
    std::istringstream stream (text);
    stream.imbue (std::locale::classic());
    double value = 0.0;
    stream >> value;

    // fail() rejects text with no leading number. Requiring eof() rejects anything left after the
    // number, so "1.0" gives 1, while "1.0x" or "1 2" give nullopt.
    if (stream.fail() || ! stream.eof())
        return std::nullopt;

    return value;
}

/** All the Turtle files of the bundle in one sord model. */
class BundleModel
{
public:
    // The world is declared before the model, so it is built first and freed last, which the
    // model's initializer and deleter rely on. The SPO and OPS indices serve the two kinds of
    // search used here: by subject and predicate, and by predicate and object. The false leaves
    // out graph contexts.
    BundleModel()
        : world (sord_world_new(), &sord_world_free),
          model (sord_new (world.get(), SORD_SPO | SORD_OPS, false), &sord_free)
    {
        int fileIndex = 0;

        // All four files go into one model, so a triple can be found whichever file holds it.
        for (const char* name : { "manifest.ttl", "dsp.ttl", "ui.ttl", "presets.ttl" })
        {
            const auto path = bundleDir + "/" + name;
            // The base is the file's own URI, so relative references such as <dsp.ttl> resolve
            // against the file's location.
            auto base = serd_node_new_file_uri (reinterpret_cast<const uint8_t*> (path.c_str()), nullptr, nullptr, true);
            auto* env = serd_env_new (&base);
            auto* reader = sord_new_reader (model.get(), env, SERD_TURTLE, nullptr);

            // Blank node labels restart in each file; keep them apart.
            const auto prefix = "f" + std::to_string (fileIndex++) + "_";
            serd_reader_add_blank_prefix (reader, reinterpret_cast<const uint8_t*> (prefix.c_str()));

            const auto status = serd_reader_read_file (reader, reinterpret_cast<const uint8_t*> (path.c_str()));
            // A failure is recorded rather than thrown, and the loop still reads the remaining
            // files, so one message lists every file that did not parse.
            loadErrors += status == SERD_SUCCESS ? "" : path + " did not parse; ";

            // The reader is freed before the env it was made with, and the env before the base
            // node it was given.
            serd_reader_free (reader);
            serd_env_free (env);
            serd_node_free (&base);
        }
    }

    // Stays empty only when all four files parsed; the fixture's SetUp asserts that.
    std::string loadErrors;

    // Sord nodes are reference-counted through their world, so freeing one needs the world. The
    // deleter carries it, which lets a Node free itself.
    struct NodeDeleter
    {
        SordWorld* world;
        void operator() (SordNode* node) const { sord_node_free (world, node); }
    };

    using Node = std::unique_ptr<SordNode, NodeDeleter>;

    // The caller owns the returned node and must keep it alive for as long as it passes get() to a
    // search.
    Node uri (const std::string& text) const
    {
        return { sord_new_uri (world.get(), reinterpret_cast<const uint8_t*> (text.c_str())), NodeDeleter { world.get() } };
    }

    /** Objects of (subject, predicate), copied out as nodes. */
    std::vector<Node> objects (const SordNode* subject, const std::string& predicate) const
    {
        std::vector<Node> result;
        const auto p = uri (predicate);

        // The object position is a wildcard. Each object is copied with sord_node_copy so that it
        // outlives the iterator, which forEachMatch frees on return.
        forEachMatch (subject, p.get(), nullptr, [&] (SordIter* it) {
            result.emplace_back (sord_node_copy (sord_iter_get_node (it, SORD_OBJECT)), NodeDeleter { world.get() });
        });

        return result;
    }

    // The texts come in the order the model's index yields them, not the order they appear in the
    // file.
    std::vector<std::string> objectStrings (const SordNode* subject, const std::string& predicate) const
    {
        std::vector<std::string> result;
        for (const auto& node : objects (subject, predicate))
            result.emplace_back (text (node.get()));
        return result;
    }

    // Gives a value only for exactly one object. No object and duplicate objects both give
    // nullopt, so two lv2:minimum values count as having no minimum.
    std::optional<std::string> single (const SordNode* subject, const std::string& predicate) const
    {
        const auto found = objects (subject, predicate);
        if (found.size() != 1)
            return std::nullopt;
        return text (found.front().get());
    }

    bool has (const SordNode* subject, const std::string& predicate, const std::string& objectUri) const
    {
        const auto p = uri (predicate);
        const auto o = uri (objectUri);
        // An exact triple match with a URI object; a literal object never matches here.
        return sord_ask (model.get(), subject, p.get(), o.get(), nullptr);
    }

    /** Every subject declared an lv2:Parameter. */
    std::vector<std::string> parameters() const
    {
        std::vector<std::string> result;
        const auto type = uri (ns::rdf + "type");
        const auto parameter = uri (ns::lv2 + "Parameter");

        // Subject is the wildcard, so the OPS index finds every subject with rdf:type
        // lv2:Parameter, from whichever file declares it.
        forEachMatch (nullptr, type.get(), parameter.get(), [&] (SordIter* it) {
            result.emplace_back (text (sord_iter_get_node (it, SORD_SUBJECT)));
        });

        return result;
    }

    // For a URI node this is the full URI and for a literal its lexical form, with datatype and
    // language dropped, so parseNumber sees only the number text.
    static std::string text (const SordNode* node) { return reinterpret_cast<const char*> (sord_node_get_string (node)); }

private:
    template <typename Visit>
    void forEachMatch (const SordNode* s, const SordNode* p, const SordNode* o, Visit&& visit) const
    {
        // A nullptr position matches anything. The iterator is freed before returning, so visit
        // must copy out whatever it keeps.
        auto* it = sord_search (model.get(), s, p, o, nullptr);

        for (; ! sord_iter_end (it); sord_iter_next (it))
            visit (it);

        sord_iter_free (it);
    }

    std::unique_ptr<SordWorld, void (*) (SordWorld*)> world;
    std::unique_ptr<SordModel, void (*) (SordModel*)> model;
};

struct ScalePoint
{
    double value;
    std::string label;
};

/** The parameter's range and scale points, sorted by value. */
struct ParameterScale
{
    // Left empty when the parameter has no value, more than one value, or text that is not a
    // number.
    std::optional<double> minimum, maximum;
    std::vector<ScalePoint> points;
};

ParameterScale readScale (const BundleModel& bundle, const std::string& parameterUri)
{
    ParameterScale scale;
    const auto subject = bundle.uri (parameterUri);

    if (const auto t = bundle.single (subject.get(), ns::lv2 + "minimum"))
        scale.minimum = parseNumber (*t);
    if (const auto t = bundle.single (subject.get(), ns::lv2 + "maximum"))
        scale.maximum = parseNumber (*t);

    // A malformed point is reported through EXPECT_TRUE and then dropped, so it both fails the
    // test and shortens the list the callers compare.
    for (const auto& point : bundle.objects (subject.get(), ns::lv2 + "scalePoint"))
    {
        const auto value = bundle.single (point.get(), ns::rdf + "value");
        const auto label = bundle.single (point.get(), ns::rdfs + "label");
        const auto number = value ? parseNumber (*value) : std::nullopt;

        EXPECT_TRUE (number && label) << parameterUri << ": a scale point without one number and one label";

        if (number && label)
            scale.points.push_back ({ *number, *label });
    }

    // The model does not keep file order, so points are sorted by value. For example Strong 2,
    // Soft 0, Balanced 1 become Soft, Balanced, Strong. std::sort is not stable, so two points
    // with equal values come out in unspecified order.
    std::sort (scale.points.begin(), scale.points.end(), [] (const auto& a, const auto& b) { return a.value < b.value; });
    return scale;
}

std::string parameterUri (const char* id)
{
    // For example "mode" becomes pluginUri + ":mode", the subject the bundle gives that parameter.
    return pluginUri + ":" + id;
}

class LV2Metadata : public testing::Test
{
protected:
    // Each test gets a freshly loaded model. Any parse failure stops the test here, before empty
    // lookups could be mistaken for missing data.
    void SetUp() override { ASSERT_EQ (bundle.loadErrors, ""); }

    BundleModel bundle;
};

//==============================================================================
struct ExpectedScale
{
    const char* id;
    std::vector<std::pair<double, const char*>> points;
};

// Makes GoogleTest print a parameter as its ID instead of its raw bytes.
void PrintTo (const ExpectedScale& scale, std::ostream* os)
{
    *os << scale.id;
}

class EnumeratedParameter : public LV2Metadata, public testing::WithParamInterface<ExpectedScale>
{
};

// Each label sits on the value the parameter takes when the host sets it: a host showing the
// mode as a list must put "Balanced" on 1, not on 0.5 of a 0..2 range.
TEST_P (EnumeratedParameter, LabelsSitOnTheirValues)
{
    const auto& expected = GetParam();
    const auto scale = readScale (bundle, parameterUri (expected.id));

    // Asserting the count first keeps the indexing below within both lists.
    ASSERT_EQ (scale.points.size(), expected.points.size()) << expected.id;

    for (size_t i = 0; i < expected.points.size(); ++i)
    {
        EXPECT_EQ (scale.points[i].label, expected.points[i].second) << expected.id << " point " << i;
        EXPECT_DOUBLE_EQ (scale.points[i].value, expected.points[i].first) << expected.id << " " << expected.points[i].second;
    }
}

// The name generator gives each instance its ID as a suffix, for example
// LabelsSitOnTheirValues/mode.
INSTANTIATE_TEST_SUITE_P (
    Parameters, EnumeratedParameter,
    testing::Values (ExpectedScale { "mode", { { 0.0, "Soft" }, { 1.0, "Balanced" }, { 2.0, "Strong" } } },
                     ExpectedScale { "outputMode", { { 0.0, "Processed" }, { 1.0, "Delta" } } },
                     ExpectedScale { "autoGain", { { 0.0, "Off" }, { 1.0, "On" } } },
                     ExpectedScale { "ecoMode", { { 0.0, "Off" }, { 1.0, "On" } } },
                     ExpectedScale { "focusGuide", { { 0.0, "Off" }, { 1.0, "On" } } },
                     ExpectedScale { "focusFollowing", { { 0.0, "Off" }, { 1.0, "On" } } }),
    [] (const testing::TestParamInfo<ExpectedScale>& info) { return std::string (info.param.id); });

// Whatever parameters there are: scale points span exactly the declared range.
TEST_F (LV2Metadata, EveryScaleSpansItsParametersRange)
{
    const auto parameters = bundle.parameters();
    // Fixes how many parameters the bundle declares; adding or removing a parameter must change
    // this number.
    ASSERT_EQ (parameters.size(), 8u);

    for (const auto& uri : parameters)
    {
        const auto scale = readScale (bundle, uri);
        ASSERT_TRUE (scale.minimum && scale.maximum) << uri << " has no single numeric range";

        // A parameter without scale points, such as a continuous one, only needs a single numeric
        // range.
        if (scale.points.empty())
            continue;

        // After sorting, the ends must sit on the bounds. For mode's 0..2 range, Soft must be 0
        // and Strong 2.
        EXPECT_DOUBLE_EQ (scale.points.front().value, *scale.minimum) << uri;
        EXPECT_DOUBLE_EQ (scale.points.back().value, *scale.maximum) << uri;

        for (const auto& point : scale.points)
            EXPECT_TRUE (point.value >= *scale.minimum && point.value <= *scale.maximum) << uri << " " << point.label;
    }
}

//==============================================================================
// What the build corrects besides the scale points.
TEST_F (LV2Metadata, PluginThatCarriesReleaseDataIsAProject)
{
    const auto plugin = bundle.uri (pluginUri);
    EXPECT_TRUE (bundle.has (plugin.get(), ns::rdf + "type", ns::lv2 + "Plugin"));
    // Asserted, because without release data the Project type below is not required.
    ASSERT_FALSE (bundle.objects (plugin.get(), ns::doap + "release").empty());
    EXPECT_TRUE (bundle.has (plugin.get(), ns::rdf + "type", ns::doap + "Project"));
}

TEST_F (LV2Metadata, EditorListsFeaturesAndExtensionDataWhereTheyBelong)
{
    // The editor is the subject pluginUri + ":UI".
    const auto editor = bundle.uri (pluginUri + ":UI");
    const auto extensionData = ns::lv2 + "extensionData";
    const auto optionalFeature = ns::lv2 + "optionalFeature";

    EXPECT_FALSE (bundle.has (editor.get(), extensionData, ns::ui + "noUserResize")) << "a feature listed as extension data";
    EXPECT_FALSE (bundle.has (editor.get(), optionalFeature, ns::opts + "interface")) << "extension data listed as a feature";

    // Each still in its proper list.
    EXPECT_TRUE (bundle.has (editor.get(), optionalFeature, ns::ui + "noUserResize"));
    EXPECT_TRUE (bundle.has (editor.get(), extensionData, ns::opts + "interface"));
    EXPECT_TRUE (bundle.has (editor.get(), optionalFeature, ns::opts + "options"));
}

TEST_F (LV2Metadata, PresetPropertyIsDefinedAndLabelled)
{
    const auto program = bundle.uri (pluginUri + ":Program");
    EXPECT_TRUE (bundle.has (program.get(), ns::rdf + "type", ns::rdf + "Property"));
    EXPECT_EQ (bundle.single (program.get(), ns::rdfs + "label").value_or ("<none>"), "Program");
}

//==============================================================================
struct ValidatorFinding
{
    std::string message;
    std::vector<std::string> nodes; // subject, predicate, object as printed

    // Orders by message and then by node list, so findings can be kept in std::set and compared as
    // sets.
    bool operator< (const ValidatorFinding& other) const { return std::tie (message, nodes) < std::tie (other.message, other.nodes); }
};

/** Runs lv2_validate on the bundle's files; every "error:" with the node lines that follow it. */
std::vector<ValidatorFinding> runValidator (std::string& summary)
{
    // stderr is merged with stdout so findings are read whichever stream carries them, and single
    // quotes keep each path one argument.
    const std::string command = std::string (QUELLION_LV2_VALIDATE) + " '" + bundleDir + "/manifest.ttl' '"
                                + bundleDir + "/dsp.ttl' '" + bundleDir + "/ui.ttl' '" + bundleDir + "/presets.ttl' 2>&1";

    // pclose is the deleter, so the pipe is closed and the validator waited for on every return.
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), &pclose);
    std::vector<ValidatorFinding> findings;

    // If popen fails, the result is empty and the summary stays empty, so the calling test fails
    // on its summary assertion.
    if (pipe == nullptr)
        return findings;

    std::array<char, 4096> buffer {};

    while (fgets (buffer.data(), (int) buffer.size(), pipe.get()) != nullptr)
    {
        std::string line (buffer.data());
        // Strips both '\n' and '\r', so lines ending in CRLF compare the same.
        while (! line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();

        // Lines starting "error: " or "warning: " open a finding, and a line starting "Found " is
        // the summary. Indented, non-blank lines after a finding become its nodes, with leading
        // whitespace trimmed. Every other line is ignored.
        if (line.rfind ("error: ", 0) == 0 || line.rfind ("warning: ", 0) == 0)
            findings.push_back ({ line, {} });
        else if (line.rfind ("Found ", 0) == 0)
            summary = line;
        else if (! findings.empty() && line.find_first_not_of (" \t") != std::string::npos && (line[0] == ' ' || line[0] == '\t'))
            findings.back().nodes.push_back (line.substr (line.find_first_not_of (" \t")));
    }

    return findings;
}

// The framework marks enumerated and on/off parameters with lv2:portProperty, whose domain is
// lv2:Port, and parameters are not ports. Hosts read exactly these marks to show a list or a
// switch instead of a slider (the hosting tests rely on them), so they stay, and they are the
// only findings allowed.
TEST (LV2Validation, OnlyThePortPropertiesOnParametersRemain)
{
    // The macro is empty when the build found no validator, and the test is skipped.
    if (std::string (QUELLION_LV2_VALIDATE).empty())
        GTEST_SKIP() << "lv2_validate is not installed";

    // Must equal the validator's line exactly, since findings are compared as whole strings.
    const std::string portDomain = "error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port>";
    const auto portProperty = ns::lv2 + "portProperty";

    std::set<ValidatorFinding> expected;
    // Six lv2:enumeration findings plus four lv2:toggled findings make ten expected entries.
    for (const char* id : { "mode", "outputMode", "autoGain", "ecoMode", "focusGuide", "focusFollowing" })
        expected.insert ({ portDomain, { parameterUri (id), portProperty, ns::lv2 + "enumeration" } });
    for (const char* id : { "autoGain", "ecoMode", "focusGuide", "focusFollowing" })
        expected.insert ({ portDomain, { parameterUri (id), portProperty, ns::lv2 + "toggled" } });

    std::string summary;
    const auto findings = runValidator (summary);
    ASSERT_FALSE (summary.empty()) << "lv2_validate printed no summary";

    // Duplicate findings collapse in the set. The raw count compared at the end is what catches a
    // finding reported twice.
    const std::set<ValidatorFinding> found (findings.begin(), findings.end());

    for (const auto& f : found)
        EXPECT_TRUE (expected.count (f) == 1) << "unexpected: " << f.message << " | "
                                              << (f.nodes.empty() ? "" : f.nodes.front()) << " "
                                              << (f.nodes.size() > 1 ? f.nodes[1] : "") << " "
                                              << (f.nodes.size() > 2 ? f.nodes[2] : "");

    for (const auto& e : expected)
        EXPECT_TRUE (found.count (e) == 1) << "no longer reported: " << e.nodes[0] << " " << e.nodes[2];

    EXPECT_EQ (findings.size(), expected.size()) << summary;
}
} // namespace
