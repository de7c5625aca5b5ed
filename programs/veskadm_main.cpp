// VeskAdm: the database utility.
#include "dbutil/utilityprogram.h"

int main(int argc, char** argv)
{
    return RunUtilityProgram(argc, argv);
}
