#pragma once
// The ZindoOBE program: run directly it registers its classes and ends; started with
// -Embedding by the object layer it serves them until its last object is released.
#include <string>

namespace backend {

// The program's facts and hooks: title and version, trace logger, error reporter, boxes.
void ConfigureProgram();
// Writes the registration of the program's classes for the executable at exePath.
void RegisterServer(const std::string& exePath);
int RunProgram(int argc, const char* const* argv);

}  // namespace backend
