#include "cli/CleanCommand.h"
#include "cli/Console.h"
#include "cli/Terminal.h"
#include "engine/files/FileLayer.h"
#include "engine/files/PathText.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

int Run(const std::vector<std::string>& args)
{
    vendrik::OpenClosedStandardStreams();
    vendrik::UseUnicodeConsole();
    return vendrik::RunCleanCommand(args, std::cout, std::cerr, vendrik::StandardErrorIsTerminal());
}

} // namespace

#ifdef _WIN32
// Windows hands the arguments over in UTF-16, which names files in any language; the narrow
// argv would have squeezed them into the ANSI code page. The program works in UTF-8.
int wmain(int argc, wchar_t* argv[])
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(vendrik::Utf8FromUtf16(argv[i]));
    }
    return Run(args);
}
#else
int main(int argc, char* argv[])
{
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
