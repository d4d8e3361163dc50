// Runs a fuzz target's entry point without libFuzzer, once per file: each file named on the
// command line, and every file in each folder named (sorted, so runs are repeatable). This is how
// the normal build replays the seed corpora and the saved findings. A check that fails aborts.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main (int argc, char** argv)
{
    std::vector<fs::path> files;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);
        if (fs::is_directory (path))
        {
            for (const auto& entry : fs::recursive_directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else if (fs::is_regular_file (path))
        {
            files.push_back (path);
        }
    }

    std::sort (files.begin(), files.end());

    for (const auto& file : files)
    {
        std::fprintf (stderr, "replaying %s\n", file.c_str());
        std::ifstream stream (file, std::ios::binary);
        const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    }

    std::printf ("%zu inputs replayed\n", files.size());
    return files.empty() ? 1 : 0;
}
