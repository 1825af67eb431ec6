// The deregression program's executable.
#include "app/nordeva.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    // The program body runs inside run_program as a callable that returns exit status 0.
    return tallix::run_program(argc, argv, [] {
        tallix::app::nordeva_main();
        return 0;
    });
}
