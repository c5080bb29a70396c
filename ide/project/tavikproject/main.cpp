// tavikproject: see TavikSession.cpp for what it does and its command lines.

#include "TavikSession.h"

int main(int argc, char** argv)
{
    return tavik::Main(argc, argv);
}
