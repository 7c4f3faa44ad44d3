#include <cn_utils/cryptonote_basic/account.h>

#include <cn_utils/common/cn_log.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/keccak.h>

#include <cstring>
#include <ctime>
#include <typeinfo>

namespace cryptonote {

namespace {

// Midnight of a calendar day in local time, no daylight saving; 0 when the
// conversion fails.
uint64_t local_midnight(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = 0;
    const std::time_t seconds = std::mktime(&t);
    if (seconds == static_cast<std::time_t>(-1) || seconds < 0) return 0;
    return static_cast<uint64_t>(seconds);
}

} // namespace

// ---- account_base ----

account_base::account_base() { reset_keys(); }

void account_base::reset_keys() { keys = account_keys(); }

void account_base::create_from_device(hw::device& d)
{
    keys.set_device(d);
    cnsupport::log_record(cnsupport::log_level::debug, "hwdevice", std::string("device type: ") + typeid(d).name());
    d.init();
    d.connect();
    d.get_public_address(keys.address);
    d.get_secret_keys(keys.view_secret_key, keys.spend_secret_key);
    creation_timestamp = local_midnight(2014, 4, 15);
}

void account_base::create_from_device(const std::string& device_name)
{
    hw::device& d = hw::get_device(device_name);
    d.set_name(device_name);
    create_from_device(d);
}

crypto::secret_key account_base::generate(const crypto::secret_key& recovery_key, bool recover, bool two_random)
{
    crypto::secret_key first =
        crypto::generate_key_pair(keys.address.spend_public_key, keys.spend_secret_key, recovery_key, recover);

    crypto::secret_key second;
    keccak_fast_hash(keys.spend_secret_key.data, sizeof(keys.spend_secret_key.data), second.data);
    crypto::generate_key_pair(keys.address.view_public_key, keys.view_secret_key, second, !two_random);

    creation_timestamp = recover ? local_midnight(2014, 6, 8) : static_cast<uint64_t>(std::time(nullptr));
    return first;
}

void account_base::create_from_keys(const account_public_address& address, const crypto::secret_key& spend_secret_key,
                                    const crypto::secret_key& view_secret_key)
{
    keys.address = address;
    keys.spend_secret_key = spend_secret_key;
    keys.view_secret_key = view_secret_key;
    creation_timestamp = local_midnight(2014, 4, 15);
}

void account_base::create_view_only(const account_public_address& address, const crypto::secret_key& view_secret_key)
{
    create_from_keys(address, crypto::secret_key(), view_secret_key);
}

bool account_base::adopt_multisig_keys(const crypto::secret_key& view_secret_key,
                                       const crypto::secret_key& spend_secret_key,
                                       const crypto::public_key& spend_public_key,
                                       const std::vector<crypto::secret_key>& multisig_keys)
{
    keys.address.spend_public_key = spend_public_key;
    keys.view_secret_key = view_secret_key;
    keys.spend_secret_key = spend_secret_key;
    keys.multisig_keys = multisig_keys;
    return crypto::public_key_from_secret(view_secret_key, keys.address.view_public_key);
}

void account_base::wipe_spend_key()
{
    cn_memwipe(keys.spend_secret_key.data, sizeof(keys.spend_secret_key.data));
    // Destroying each key unregisters its page and zeroes it.
    keys.multisig_keys.clear();
}

std::string account_base::get_address_text(network_type nettype) const
{
    return format_account_address(nettype, false, keys.address);
}

std::string account_base::get_integrated_address_text(const crypto::hash8& payment_id, network_type nettype) const
{
    return format_integrated_address(nettype, keys.address, payment_id);
}

} // namespace cryptonote
