#pragma once

// Entry of the station program: options, station folder, main window.
class Application
{
public:
    // major.minor.revision, shown on the main window's status line; the
    // build takes it from the package's changelog.
    static constexpr const char* Version = VOVIZUDE_VERSION;

    static int executer(int argc, char* argv[]);
};
