// Exits through the platform's start-up and stop path: with the argument
// "stop" it stops with a message, otherwise it ends normally.
#include "platform/process.h"
#include "platform/stop.h"

int main(int argc, char** argv) {
    return tallix::run_program(argc, argv, [] {
        if (tallix::command_argument(1) == "stop") tallix::stop("ERROR: probe stopped");
        return 0;
    });
}
