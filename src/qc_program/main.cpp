// The quality-control program crevol.
#include "platform/process.h"
#include "qc_program/qc_args.h"

// Runs crevol with the build's version through run_program and returns its result as the exit
// status.
int main(int argc, char** argv) {
    return tallix::run_program(argc, argv, [] { return tallix::qc_args::crevol_run(TALLIX_VERSION); });
}
