/*
 * Program entry point: hands the command line to RunApplication and returns its result as the exit
 * code.
 */
#include "ui/application.h"

int main(int argc, char** argv) {
    return tavrinel::RunApplication(argc, argv);
}
