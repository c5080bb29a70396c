/*
 * Passes the command line to run_engine, whose result becomes the exit status.
 */
#include "Dialogue.h"

int main(int argc, char** argv)
{
    return run_engine(argc, argv);
}
