#pragma once

// The whole run: start-up, the command loop and the end.  Returns the exit
// status of the process.
int main_program(int argc, char** argv);
