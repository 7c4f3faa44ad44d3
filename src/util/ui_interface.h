// The hub of notifications from the core to whoever presents the node to the
// user (the GUI), and the translation of user-facing texts.
//
// Receivers run synchronously on the emitting thread, in connection order.
// Connecting, disconnecting and emitting are safe against each other from any
// thread (each signal guards its receiver list with its own mutex). A
// receiver that must touch the GUI hands the work to the GUI thread itself.
#ifndef YELT_UTIL_UI_INTERFACE_H
#define YELT_UTIL_UI_INTERFACE_H

#include <cstdint>
#include <string>

#include <boost/optional.hpp>
#include <boost/signals2/signal.hpp>

class CWallet;
class CBlockIndex;

// Bits of the style word of CClientUiSignals::MessageBox and ::Question.
static constexpr uint32_t MSGSTYLE_ICON_WARNING = 0x1;
static constexpr uint32_t MSGSTYLE_ICON_ERROR = 0x2;       // wins over the warning bit
static constexpr uint32_t MSGSTYLE_BUTTON_OK = 0x400;
static constexpr uint32_t MSGSTYLE_BUTTON_MASK = 0x7fd4400; // no button bit means OK
static constexpr uint32_t MSGSTYLE_MODAL = 0x10000000;     // the emitter waits for the user
static constexpr uint32_t MSGSTYLE_RESERVED = 0x40000000;  // cleared by the GUI receiver
static constexpr uint32_t MSGSTYLE_WARNING = MSGSTYLE_MODAL | MSGSTYLE_BUTTON_OK | MSGSTYLE_ICON_WARNING;
static constexpr uint32_t MSGSTYLE_ERROR = MSGSTYLE_MODAL | MSGSTYLE_BUTTON_OK | MSGSTYLE_ICON_ERROR;

// Combiner of the two asking signals: the answer of the last receiver
// called, or false when nobody is connected (a headless process or a test
// has no one to ask, and must not fail for that).
struct CLastAnswerOrFalse
{
    typedef bool result_type;
    template <typename It>
    bool operator()(It first, It last) const
    {
        bool answer = false;
        for (; first != last; ++first) answer = *first;
        return answer;
    }
};

class CClientUiSignals
{
public:
    // Shows a message; the answer is true when the user chose OK in a modal box.
    boost::signals2::signal<bool(const std::string& message, const std::string& caption, uint32_t style),
                            CLastAnswerOrFalse>
        MessageBox;

    // Asks a question; nonInteractiveMessage is the text for a caller that
    // cannot answer. The answer is as for MessageBox.
    boost::signals2::signal<bool(const std::string& message, const std::string& nonInteractiveMessage,
                                 const std::string& caption, uint32_t style),
                            CLastAnswerOrFalse>
        Question;

    // A step of start-up, for the splash screen.
    boost::signals2::signal<void(const std::string& message)> InitProgressText;

    // The number of peer connections changed.
    boost::signals2::signal<void(int32_t newCount)> ConnectionCountChanged;

    // Networking was switched on or off.
    boost::signals2::signal<void(bool networkActive)> NetworkActiveChanged;

    // The warning texts changed.
    boost::signals2::signal<void()> WarningsChanged;

    // A wallet finished loading (not owned by the receiver).
    boost::signals2::signal<void(CWallet* wallet)> WalletLoaded;

    // Progress of a long operation; resumePossible tells whether it can go
    // on after a restart if the user shuts down now.
    boost::signals2::signal<void(const std::string& title, int32_t percent, bool resumePossible)>
        ProgressChanged;

    // The chain tip moved (the index is read-only and not owned).
    boost::signals2::signal<void(bool initialSync, const CBlockIndex* tip)> BlockTipChanged;

    // The best header moved (the index is read-only and not owned).
    boost::signals2::signal<void(bool initialSync, const CBlockIndex* bestHeader)> HeaderTipChanged;

    // The ban list changed.
    boost::signals2::signal<void()> BanListChanged;
};

// The process-wide hub, alive from program load until exit.
extern CClientUiSignals g_uiSignals;

// Translation: receivers map an English text to its translation; the result
// is the last receiver's answer, or none when no one is connected.
extern boost::signals2::signal<std::string(const char* english)> g_translateSignal;

// The translation of english through g_translateSignal, or english itself
// when no receiver is connected.
std::string TranslateString(const char* english);

// Shows message as a modal error box with an empty caption. Always returns
// false, so start-up steps can return it as their failure. Does not log.
[[nodiscard]] bool ShowInitError(const std::string& message);

// Shows message as a modal warning box with an empty caption. Does not log.
void ShowInitWarning(const std::string& message);

// "Invalid amount for -<option>=<amount>: '<value>'", translated.
std::string InvalidAmountMessage(const std::string& option, const std::string& value);

// "<option> is set very high!", translated.
std::string HighAmountMessage(const std::string& option);

#endif
