// A program that starts its diagnostics as the real one does, in the folder
// given as its argument, and calls a library function that throws an
// exception nobody catches: its trace log then holds the error report.
#include "UncaughtLibrary.h"
#include "diagnostics/Diagnostics.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2 || ::chdir(argv[1]) != 0)
        return 2;
    tvrn2::startDiagnostics();
    int sum = tvrn2::uncaught::sumOfSettings({ "width", "height" });
    tvrn2::stopDiagnostics();
    return sum == 0 ? 1 : 0;
}
