/*
 * Runs the tool on the arguments after the program's name, drawing progress only when standard
 * error is a terminal.
 */
#include "preview_tool.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv)
{
    return RunPreviewTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                          isatty(STDERR_FILENO) == 1);
}
