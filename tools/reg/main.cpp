/*
 * Runs RunReg on the arguments after the program name; its result is the exit status.
 */
#include "reg_tool.h"

#include <iostream>

int main(int argc, char** argv)
{
    return RunReg(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
