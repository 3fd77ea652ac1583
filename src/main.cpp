/*
 * Hands the command line to main_program, whose result becomes the exit status.
 */
#include "interpreter/main_program.hpp"

int main(int argc, char** argv) { return main_program(argc, argv); }
