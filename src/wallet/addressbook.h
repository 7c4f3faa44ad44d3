// One entry of the wallet's address book: a destination's label (its
// account), its purpose and its destination data. Each part is stored as a
// record of its own, keyed by the destination's address text.
//
// A plain value; the wallet that holds it locks it (cs_walletState).
#ifndef YELT_WALLET_ADDRESSBOOK_H
#define YELT_WALLET_ADDRESSBOOK_H

#include <map>
#include <string>

class CAddressBookEntry
{
public:
    /** The account the destination belongs to; empty is the default account. */
    std::string strLabel;
    /** "receive", "send" or empty when never set. */
    std::string strPurpose;
    /** Destination data; saved receive requests live under keys beginning "rr". */
    std::map<std::string, std::string> mapDestData;
};

#endif // YELT_WALLET_ADDRESSBOOK_H
