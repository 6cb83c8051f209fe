// Replays stored fuzz inputs through the fuzz target's checks, without libFuzzer, so that the
// normal test run catches a regression on any input the fuzzer ever found worth keeping.
//
// Usage: vendrik-fuzz-replay FILE_OR_FOLDER...

#include "FuzzChecks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argv[i])) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else {
            files.emplace_back(argv[i]);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::cerr << "vendrik-fuzz-replay: no inputs\n";
        return 2;
    }

    int failed = 0;
    for (const fs::path& file : files) {
        const std::string failure = vendrik::fuzz::CheckCleaning(ReadWhole(file));
        if (!failure.empty()) {
            std::cerr << file.string() << ": " << failure << '\n';
            ++failed;
        }
    }
    std::cout << files.size() << " inputs replayed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
