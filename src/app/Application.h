#pragma once

// Entry of the station program: options, station folder, main window.
class Application
{
public:
    static int executer(int argc, char* argv[]);
};
