// Serial: the serial port configuration. With -l it applies the saved
// configuration ("/etc/serialconf") at system start, without a window;
// -a keeps it from asking and sends its messages to standard error.
// Without -l it opens the configuration window.

#include "SerialApp.h"

int main()
{
    bool result;
    {
        Serial::Object serial;
        result = serial.Result();
    }
    return result ? 0 : 1;
}
