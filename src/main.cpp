/*
 * Passes the command line, without the program name, to run().
 */
#include "app/run.hpp"

int main(int argc, char** argv)
{
    velquora::app::RunOptions options;
    options.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    return velquora::app::run(options);
}
