#include "cli/CleanCommand.h"
#include "cli/Terminal.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vendrik::RunCleanCommand(args, std::cout, std::cerr, vendrik::StandardErrorIsTerminal());
}
