// Two copies of the bundle on a host's search path (say one in ~/.lv2 and one in /usr/lib/lv2)
// make the host load two separate copies of the library into one process. Each copy runs its own
// framework threads; once its instances are gone those threads must be gone too, and unloading a
// copy must never pull code out from under a thread that is still winding down. The library is
// therefore linked so that it stays mapped after dlclose.
//
// This is a minimal host of its own: it maps URIs, offers the options and bounded-block-length
// features the plug-in requires, connects every port and runs a few blocks.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const fs::path bundle = QUELLION_LV2_BUNDLE_DIR;
const std::string pluginUri = QUELLION_LV2_URI;

int threadCount()
{
    int count = 0;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir (dir);
    }
    return count;
}

/** Polls until the process is back to `expected` threads, for up to two seconds. */
int settledThreadCount (int expected)
{
    auto count = threadCount();
    for (int i = 0; i < 200 && count != expected; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        count = threadCount();
    }
    return count;
}

bool isMapped (const fs::path& library)
{
    std::ifstream maps ("/proc/self/maps");
    const auto target = fs::canonical (library).string();
    for (std::string line; std::getline (maps, line);)
        if (line.size() >= target.size() && line.compare (line.size() - target.size(), target.size(), target) == 0)
            return true;
    return false;
}

class MinimalHost
{
public:
    MinimalHost()
    {
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    }

    LV2_URID map (const char* uri)
    {
        return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second;
    }

    const LV2_Feature* const* features() { return featureList; }

    static constexpr int blockSize = 512;

private:
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<MinimalHost*> (handle)->map (uri); }

    std::map<std::string, LV2_URID> uris;
    int32_t maxBlock = blockSize;
    LV2_Options_Option options[2] {};
    LV2_URID_Map uridMap { this, &MinimalHost::mapCallback };
    LV2_Feature mapFeature { LV2_URID__map, &uridMap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* featureList[4] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
};

/** One loaded copy of the library with one running instance. */
struct LoadedCopy
{
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;

    std::vector<float> audio[4];
    alignas (8) uint8_t atomIn[1024] {};
    alignas (8) uint8_t atomOut[16384] {};
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

class TwoInstalledCopies : public testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("quellion-lv2-copies-" + std::to_string (getpid()));
        for (const char* where : { "home", "system" })
        {
            const auto target = root / where / bundle.filename();
            fs::create_directories (target.parent_path());
            fs::copy (bundle, target, fs::copy_options::recursive);
            libraries.push_back (target / "libQuellion.so");
        }
    }

    void TearDown() override { fs::remove_all (root); }

    void load (LoadedCopy& copy, const fs::path& library)
    {
        copy.library = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (copy.library, nullptr) << dlerror();

        const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (copy.library, "lv2_descriptor"));
        ASSERT_NE (entry, nullptr);
        copy.descriptor = entry (0);
        ASSERT_NE (copy.descriptor, nullptr);
        ASSERT_EQ (std::string (copy.descriptor->URI), pluginUri);

        const auto bundlePath = library.parent_path().string() + "/";
        copy.instance = copy.descriptor->instantiate (copy.descriptor, 48000.0, bundlePath.c_str(), host.features());
        ASSERT_NE (copy.instance, nullptr);

        for (auto& channel : copy.audio)
            channel.assign (MinimalHost::blockSize, 0.0f);

        // Ports as the bundle lists them: audio in 0-1, audio out 2-3, atom in and out, latency,
        // free-wheeling, enabled.
        for (uint32_t port = 0; port < 4; ++port)
            copy.descriptor->connect_port (copy.instance, port, copy.audio[port].data());
        copy.descriptor->connect_port (copy.instance, 4, copy.atomIn);
        copy.descriptor->connect_port (copy.instance, 5, copy.atomOut);
        copy.descriptor->connect_port (copy.instance, 6, &copy.latency);
        copy.descriptor->connect_port (copy.instance, 7, &copy.freeWheeling);
        copy.descriptor->connect_port (copy.instance, 8, &copy.enabled);
    }

    void run (LoadedCopy& copy, int blocks)
    {
        copy.descriptor->activate (copy.instance);

        for (int b = 0; b < blocks; ++b)
        {
            auto* in = reinterpret_cast<LV2_Atom_Sequence*> (copy.atomIn);
            in->atom.type = host.map (LV2_ATOM__Sequence);
            in->atom.size = sizeof (LV2_Atom_Sequence_Body);
            in->body.unit = 0;
            in->body.pad = 0;

            auto* out = reinterpret_cast<LV2_Atom*> (copy.atomOut);
            out->type = host.map (LV2_ATOM__Chunk);
            out->size = sizeof (copy.atomOut) - sizeof (LV2_Atom);

            for (int i = 0; i < MinimalHost::blockSize; ++i)
                copy.audio[0][(size_t) i] = copy.audio[1][(size_t) i] = 0.3f * std::sin (0.05f * (float) (b * MinimalHost::blockSize + i));

            copy.descriptor->run (copy.instance, MinimalHost::blockSize);
        }

        copy.descriptor->deactivate (copy.instance);

        float peak = 0.0f;
        for (const auto x : copy.audio[2])
            peak = std::max (peak, std::abs (x));
        EXPECT_GT (peak, 0.01f) << "the instance passed no audio";
    }

    fs::path root;
    std::vector<fs::path> libraries;
    MinimalHost host;
};

TEST_F (TwoInstalledCopies, RunSideBySideAndLeaveNoThreadBehind)
{
    const auto before = threadCount();

    LoadedCopy copies[2];
    for (size_t i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE (load (copies[i], libraries[i]));

    ASSERT_NE (copies[0].library, copies[1].library) << "the two copies were not loaded separately";
    EXPECT_GT (threadCount(), before) << "no framework thread started: nothing here is being tested";

    for (auto& copy : copies)
        run (copy, 20);

    for (auto& copy : copies)
        copy.descriptor->cleanup (copy.instance);

    EXPECT_EQ (settledThreadCount (before), before) << "a framework thread outlived every instance";

    for (size_t i = 0; i < 2; ++i)
    {
        dlclose (copies[i].library);
        EXPECT_TRUE (isMapped (libraries[i])) << "copy " << i << " was unmapped by dlclose";
    }
}

// Loaded, used, closed and loaded again, one copy after the other: a library that stays mapped
// starts its framework afresh for every new instance.
TEST_F (TwoInstalledCopies, LoadAgainAfterUnloading)
{
    const auto before = threadCount();

    for (int round = 0; round < 3; ++round)
        for (const auto& library : libraries)
        {
            SCOPED_TRACE (library.parent_path().parent_path().filename().string() + ", round " + std::to_string (round));
            LoadedCopy copy;
            ASSERT_NO_FATAL_FAILURE (load (copy, library));
            run (copy, 4);
            copy.descriptor->cleanup (copy.instance);
            dlclose (copy.library);
            EXPECT_EQ (settledThreadCount (before), before);
        }
}
} // namespace
