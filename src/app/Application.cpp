#include "app/Application.h"

#include <QCoreApplication>

int Application::executer(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    return 0;
}
