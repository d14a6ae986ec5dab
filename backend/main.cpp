/*
 * Hands the command line to RunProgram and exits with its result.
 */
#include "backend/Program.h"

int main(int argc, char** argv) { return backend::RunProgram(argc, argv); }
