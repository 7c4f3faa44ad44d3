/*
 * Fills an in-memory wallet with five address book entries, puts one table model over it and shows
 * the address book page and the address editor on that model, handing each shown widget to the
 * caller's save function. The wallet, the model and the dialogs are locals, so nothing outlives
 * the call.
 */
#include "driver/wallet_pictures.h"

#include <qt/wallet/addressbookpage.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/editaddressdialog.h>

#include <script/pubkey.h>
#include <script/standard.h>
#include <util/uint256.h>
#include <wallet/wallet.h>

#include <mutex>

void SaveWalletPagePictures(const PlatformTheme& theme, const std::function<void(QWidget*, const QString&)>& save)
{
    // A wallet of the pictures' own, in memory: made-up payees (key hashes
    // of no wallet) and receiving entries, whatever the node loaded.
    CWallet wallet;
    const struct {
        const char* label;
        const char* purpose;
    } entries[] = {
        {"Corner bakery", "send"}, {"Rent", "send"}, {"", "send"}, {"Savings", "receive"}, {"Donations", "receive"},
    };
    QString rent;
    {
        // The lock covers only the filling of the map and ends with this block, before the model
        // is built.
        std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
        unsigned char seed = 0x21;
        for (const auto& entry : entries) {
            Blob160 hash;
            // The seed runs on from entry to entry, so every hash differs: the first takes 0x21 to
            // 0x34, the second starts at 0x35. Five hashes of 20 bytes end at 0x84, without
            // wrapping.
            for (unsigned char* it = hash.begin(); it != hash.end(); ++it) *it = seed++;
            const CKeyID id(hash);
            CAddressBookEntry& book = wallet.mapAddressBook[id];
            book.strLabel = entry.label;
            book.strPurpose = entry.purpose;
            // The formatted address is kept because the editor below finds its row by address, not
            // by label.
            if (QLatin1String(entry.label) == QLatin1String("Rent")) rent = QString::fromStdString(FormatAddress(id));
        }
    }
    // Declared after the wallet it points to and before the pages that use it, so destruction runs
    // in the right order.
    AddressTableModel table(&wallet, nullptr);

    const struct {
        AddressBookPage::OpenMode mode;
        AddressBookPage::ListKind list;
        const char* name;
    } pages[] = {
        {AddressBookPage::ManageMode, AddressBookPage::SendList, "address-book-sending"},
        {AddressBookPage::ManageMode, AddressBookPage::ReceiveList, "address-book-receiving"},
        {AddressBookPage::PickMode, AddressBookPage::SendList, "address-book-choose"},
    };
    for (const auto& entry : pages) {
        AddressBookPage page(&theme, entry.mode, entry.list);
        page.attachAddressModel(&table);
        page.show();
        save(&page, QString::fromLatin1(entry.name));
    }

    EditAddressDialog create(EditAddressDialog::CreateSending);
    create.attachAddressModel(&table);
    create.show();
    save(&create, QStringLiteral("address-editor-new-sending"));

    EditAddressDialog edit(EditAddressDialog::ChangeSending);
    edit.attachAddressModel(&table);
    edit.showRow(table.rowOf(rent));
    edit.show();
    save(&edit, QStringLiteral("address-editor-edit-sending"));
}
