/*
 * Hands the command line to KelpoMain and exits with its result.
 */
#include "startup/startup.h"

int main(int argc, char** argv) { return KelpoMain(argc, argv); }
