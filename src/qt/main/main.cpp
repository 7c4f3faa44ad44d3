// yeltcoin-qt: the desktop full node and wallet.
#include <qt/main/program.h>
#include <qt/shell/entry.h>

int main(int argc, char* argv[])
{
    InstallWalletPages();
    return CorvynMain(argc, argv);
}
