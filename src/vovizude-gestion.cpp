/*
 * Hands the command line to ApplicationGestion::executer and exits with its result.
 */
#include "gestion/ApplicationGestion.h"

int main(int argc, char* argv[])
{
    return ApplicationGestion::executer(argc, argv);
}
