// A holder of the output script a generated block pays, with a keep
// operation: the plain holder's does nothing; a wallet's holder reserves a
// key and keeps it once a block paid it.
//
// Thread-safety: one caller at a time.
#ifndef YELT_SCRIPT_RESERVE_SCRIPT_H
#define YELT_SCRIPT_RESERVE_SCRIPT_H

#include <script/script.h>

class CReserveScript
{
public:
    CScript reserveScript;

    CReserveScript() = default;
    explicit CReserveScript(const CScript& script) : reserveScript(script) {}
    virtual ~CReserveScript() = default;

    /** Called once a block paying reserveScript was accepted. */
    virtual void KeepScript() {}
};

#endif // YELT_SCRIPT_RESERVE_SCRIPT_H
