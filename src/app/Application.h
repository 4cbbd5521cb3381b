#pragma once

// Entry of the station program: options, station folder, main window.
class Application
{
public:
    // major.minor.revision, shown on the main window's status line.
    static constexpr const char* Version = "1.0.0";

    static int executer(int argc, char* argv[]);
};
