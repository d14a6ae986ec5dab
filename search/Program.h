#pragma once
// The ZindoSearching program: its start-up object is the search window.
namespace searching {

// The program's facts and hooks: title and version, trace logger, error reporter, boxes.
void ConfigureProgram();
int RunProgram(int argc, const char* const* argv);

}  // namespace searching
