/*
 * Passes the arguments to quillon::run_application and exits with its result.
 */
#include "app/entry.h"

int main(int argc, char** argv) {
    return quillon::run_application(argc, argv);
}
