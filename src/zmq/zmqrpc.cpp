/*
 * Builds a new JSON array from the notifier's list of publishers, after a check that turns a help
 * request or stray parameter into an exception carrying the usage text.
 */
#include <zmq/zmqrpc.h>

#include <zmq/zmqnotificationinterface.h>

#include <stdexcept>

const char* const GETZMQNOTIFICATIONS_HELP =
    "getzmqnotifications\n"
    "\n"
    "Returns information about the active ZeroMQ notifications.\n"
    "\n"
    "Result:\n"
    "[\n"
    "  {                        (json object)\n"
    "    \"type\": \"pubhashtx\",   (string) Type of notification\n"
    "    \"address\": \"...\"       (string) Address of the publisher\n"
    "  },\n"
    "  ...\n"
    "]\n"
    "\n"
    "Examples:\n";

UniValue getzmqnotifications(const UniValue& params, bool fHelp, const std::string& examples)
{
    // Checked before the notifier is looked at, so help works without an interface too.
    if (fHelp || params.size() != 0) throw std::runtime_error(GETZMQNOTIFICATIONS_HELP + examples);

    // An array from the start, so that having no interface gives [] and not null.
    UniValue result(UniValue::VARR);
    if (g_zmqNotifier) {
        // Copied under the interface's lock: a failing publisher may be
        // destroyed on the scheduler thread at any moment.
        for (const ZmqNotifierInfo& info : g_zmqNotifier->NotifierInfo()) {
            UniValue obj(UniValue::VOBJ);
            obj.pushKV("type", info.type);
            obj.pushKV("address", info.address);
            result.push_back(obj);
        }
    }
    return result;
}
