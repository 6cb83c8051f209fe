// Replays stored fuzz inputs through the fuzz target's checks, without libFuzzer, so that the
// normal test run catches a regression on any input the fuzzer ever found worth keeping.
//
// Usage: vendrik-fuzz-replay cleaning|header-text|file-run FILE_OR_FOLDER...

#include "FuzzChecks.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode matters on Windows, where text mode turns CR LF into LF and stops at byte 26, so a
// check would get other bytes than those stored.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string check = argc > 1 ? argv[1] : "";
    using Check = std::string (*)(std::string_view);
    // An unknown name, or no argument at all (`check` is then empty), gives a null pointer, which
    // ends the run with the usage text and code 2.
    const Check checkOne = check == "cleaning"      ? vendrik::fuzz::CheckCleaning
                           : check == "header-text" ? vendrik::fuzz::CheckHeaderText
                           : check == "file-run"    ? vendrik::fuzz::CheckRunThroughFiles
                                                    : nullptr;
    if (checkOne == nullptr) {
        std::cerr << "usage: vendrik-fuzz-replay cleaning|header-text|file-run FILE_OR_FOLDER...\n";
        return 2;
    }
    std::vector<fs::path> files;
    // argv[1] names the check, so the paths start at 2. A folder stands for the regular files at
    // every depth below it.
    for (int i = 2; i < argc; ++i) {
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
    // Directory iteration has no set order; sorting keeps the reports in the same order from run
    // to run.
    std::sort(files.begin(), files.end());
    // Without this, an empty folder would count as a run with 0 failures.
    if (files.empty()) {
        std::cerr << "vendrik-fuzz-replay: no inputs\n";
        return 2;
    }

    int failed = 0;
    for (const fs::path& file : files) {
        std::string failure;
        // An exception counts as this input's failure, and the remaining inputs are still
        // replayed.
        try {
            failure = checkOne(ReadWhole(file));
        } catch (const std::exception& error) {
            failure = std::string("unexpected exception: ") + error.what();
        }
        if (!failure.empty()) {
            std::cerr << file.string() << ": " << failure << '\n';
            ++failed;
        }
    }
    std::cout << files.size() << " inputs replayed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
