#include <rpcnode/rest.h>

bool StartRESTHandlers()
{
    return true;
}

void InterruptRESTHandlers() {}

void StopRESTHandlers() {}
