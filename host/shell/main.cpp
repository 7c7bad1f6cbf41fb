/*
 * Hands the process to run_app, which never returns to main.
 */
#include "host/shell/lib.h"

int main(int argc, char** argv) { nimbra::host::run_app(argc, argv); }
