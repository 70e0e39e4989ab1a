// Replays inputs through a fuzz entry function without libFuzzer, so that every build (the sanitizer
// one included) keeps the corpus and the inputs that once found a fault:
//
//   fuzz_replay feed_date tests/fuzz/corpus/feed_date tests/fuzz/regressions/feed_date
//
// Files and folders (recursively) are read in name order; a crash or a sanitizer report fails the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define VANTOR_FUZZ_TARGET(name) extern "C" int vantorFuzz_##name(const std::uint8_t*, std::size_t);
#include "FuzzTargetList.h"
#undef VANTOR_FUZZ_TARGET

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

struct Target {
    const char* name;
    Entry entry;
};

const Target kTargets[] = {
#define VANTOR_FUZZ_TARGET(name) {#name, &vantorFuzz_##name},
#include "FuzzTargetList.h"
#undef VANTOR_FUZZ_TARGET
};

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TARGET [FILE|FOLDER]...\n", argv[0]);
        return 2;
    }
    const auto target = std::find_if(std::begin(kTargets), std::end(kTargets),
                                     [&](const Target& t) { return std::strcmp(t.name, argv[1]) == 0; });
    if (target == std::end(kTargets)) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        const fs::path path = argv[i];
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else if (fs::is_regular_file(path, error)) {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        target->entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%s: replayed %zu inputs\n", target->name, files.size());
    // An empty corpus is a mistake in the tree, not a pass.
    return files.empty() ? 1 : 0;
}
