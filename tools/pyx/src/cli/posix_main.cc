/*
 * Hands the program's arguments unchanged to pyx::RunPyx and returns its result as the exit
 * status.
 */
#include "run.h"

int main(int argc, char** argv) { return pyx::RunPyx(argc, argv); }
