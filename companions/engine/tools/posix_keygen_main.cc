/*
 * Hands the arguments on as they are, taken as UTF-8.
 */
#include "keygen_main.h"

int main(int argc, char** argv) { return qor::keygen::Run(argc, argv); }
