/*
 * Entry point that returns kestrava::run's result as the process exit status.
 */
#include "main/run.h"

int main(int argc, char** argv) { return kestrava::run(argc, argv); }
