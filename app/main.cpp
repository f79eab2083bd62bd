// The program's entry point: the framework runs the application object with the
// program's resources.
#include "app.h"
#include "program_resources.h"

#include <QApplication>

int main(int, char** argv)
{
    // The program takes no command line, so the toolkit gets none either: its own options
    // (-reverse, -style, -stylesheet ...) must not change the program.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    SetResourceTable(&ApplicationResources());
    return AfxWinMain();
}
