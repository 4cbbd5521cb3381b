#pragma once

// The back office's program: command line, settings, database, server.
namespace ApplicationGestion {

int executer(int argc, char* argv[]);

} // namespace ApplicationGestion
