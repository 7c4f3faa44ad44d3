// The node's wallet: installs the wallet's option help and checks, its
// command tables, its start-up and shutdown steps and the node commands'
// view of the request's wallet into the node's hooks. A program without a
// wallet does not call it and runs as with "-disablewallet".
#ifndef YELT_NODE_WALLET_SERVICES_H
#define YELT_NODE_WALLET_SERVICES_H

/** Installs every wallet hook; idempotent. Call before the help text and the parameter checks. */
void InstallWalletServices();

#endif // YELT_NODE_WALLET_SERVICES_H
