/*
 * Passes the process arguments to RunProgram and returns its result.
 */
#include "search/Program.h"

int main(int argc, char** argv) { return searching::RunProgram(argc, argv); }
