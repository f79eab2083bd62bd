// The program's entry point: the framework runs the application object.
#include "app.h"

#include <QApplication>

// Defined by the program: its resources.
const ResourceTable& ApplicationResources();

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SetResourceTable(&ApplicationResources());
    return AfxWinMain();
}
