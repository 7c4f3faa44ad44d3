// yeltcoin-qt: the desktop full node.
#include <qt/shell/entry.h>

int main(int argc, char* argv[]) { return CorvynMain(argc, argv); }
