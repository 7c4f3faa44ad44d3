/*
 * Connects small lambdas to the global message, progress and translation signals, then emits
 * through the signals or through the helpers built on them and checks what comes back. The signals
 * belong to the whole process, so receivers are held in scoped_connection objects that disconnect
 * when they leave scope; one left behind would change the answers of later tests. Where several
 * receivers are connected, they run in order of connection and the last result is the answer.
 */
#include <util/ui_interface.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using boost::signals2::scoped_connection;

// One emission as a receiver saw it, copied so that it can be checked after the call has returned.
struct ShownMessage {
    std::string message;
    std::string caption;
    uint32_t style;
};

TEST(UiInterface, StyleWordsKeepTheirValues)
{
    EXPECT_EQ(MSGSTYLE_WARNING, 0x10000401u);
    EXPECT_EQ(MSGSTYLE_ERROR, 0x10000402u);
    EXPECT_EQ(MSGSTYLE_BUTTON_MASK & MSGSTYLE_BUTTON_OK, MSGSTYLE_BUTTON_OK);
    // The mask must pick out button bits alone; an icon, modal or reserved bit inside it would be
    // taken for a button.
    EXPECT_EQ(MSGSTYLE_BUTTON_MASK & (MSGSTYLE_MODAL | MSGSTYLE_RESERVED | MSGSTYLE_ICON_ERROR | MSGSTYLE_ICON_WARNING), 0u);
}

TEST(UiInterface, TranslateStringUsesTheLastReceiverOrTheEnglish)
{
    EXPECT_EQ(TranslateString("Loading wallet..."), "Loading wallet...");
    {
        scoped_connection first = g_translateSignal.connect([](const char* s) { return std::string("1:") + s; });
        EXPECT_EQ(TranslateString("Done"), "1:Done");
        // Each receiver gets the original English, not the previous result, so the answer is
        // "2:Done" and not "2:1:Done".
        scoped_connection second = g_translateSignal.connect([](const char* s) { return std::string("2:") + s; });
        EXPECT_EQ(TranslateString("Done"), "2:Done");
    }
    EXPECT_EQ(TranslateString("Done"), "Done");
}

TEST(UiInterface, MessageBoxWithoutReceiverAnswersFalse)
{
    // A headless process or a test has no GUI connected; that must not throw.
    ASSERT_TRUE(g_uiSignals.MessageBox.empty());
    // Starts as true so that a false afterwards can only have come from the call.
    bool answer = true;
    EXPECT_NO_THROW(answer = g_uiSignals.MessageBox("text", "caption", MSGSTYLE_ERROR));
    EXPECT_FALSE(answer);
    EXPECT_NO_THROW(answer = g_uiSignals.Question("q", "nq", "caption", MSGSTYLE_WARNING));
    EXPECT_FALSE(answer);
    EXPECT_FALSE(ShowInitError("no one listens"));
    EXPECT_NO_THROW(ShowInitWarning("no one listens"));
}

TEST(UiInterface, MessageBoxAnswerIsTheLastReceivers)
{
    std::vector<int> order;
    scoped_connection yes = g_uiSignals.MessageBox.connect([&](const std::string&, const std::string&, uint32_t) {
        order.push_back(1);
        return true;
    });
    scoped_connection no = g_uiSignals.MessageBox.connect([&](const std::string&, const std::string&, uint32_t) {
        order.push_back(2);
        return false;
    });
    EXPECT_FALSE(g_uiSignals.MessageBox("m", "c", MSGSTYLE_MODAL));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // With the second receiver gone, the first one's true becomes the answer.
    no.disconnect();
    EXPECT_TRUE(g_uiSignals.MessageBox("m", "c", MSGSTYLE_MODAL));
}

TEST(UiInterface, InitMessagesUseEmptyCaptionAndTheirStyle)
{
    std::vector<ShownMessage> shown;
    scoped_connection c = g_uiSignals.MessageBox.connect(
        [&](const std::string& message, const std::string& caption, uint32_t style) {
            shown.push_back({message, caption, style});
            return true;  // the user chose OK
        });
    // The receiver answers true, yet the result is false, the same as with no receiver connected.
    EXPECT_FALSE(ShowInitError("Cannot start"));
    ShowInitWarning("Careful");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "Cannot start");
    EXPECT_EQ(shown[0].caption, "");
    EXPECT_EQ(shown[0].style, MSGSTYLE_ERROR);
    EXPECT_EQ(shown[1].message, "Careful");
    EXPECT_EQ(shown[1].caption, "");
    EXPECT_EQ(shown[1].style, MSGSTYLE_WARNING);
}

void FailingReceiver(const std::string& message) { throw std::runtime_error("receiver failed: " + message); }

TEST(UiInterface, ReceiverExceptionReachesTheEmitter)
{
    scoped_connection c = g_uiSignals.InitProgressText.connect(&FailingReceiver);
    EXPECT_THROW(g_uiSignals.InitProgressText("Loading"), std::runtime_error);
}

TEST(UiInterface, AmountMessages)
{
    // This helper adds the dash to the option name itself, while HighAmountMessage expects a name
    // that already has it.
    EXPECT_EQ(InvalidAmountMessage("paytxfee", "1x"), "Invalid amount for -paytxfee=<amount>: '1x'");
    EXPECT_EQ(HighAmountMessage("-maxtxfee"), "-maxtxfee is set very high!");

    // The translated template is the one that gets filled in.
    scoped_connection c = g_translateSignal.connect([](const char* s) {
        // Matches the template with %s still in it, so translation has to come before filling in;
        // other texts pass through unchanged.
        return std::string(s) == "%s is set very high!" ? std::string("%s ist sehr hoch!") : std::string(s);
    });
    EXPECT_EQ(HighAmountMessage("-maxtxfee"), "-maxtxfee ist sehr hoch!");
    EXPECT_EQ(InvalidAmountMessage("a", "b"), "Invalid amount for -a=<amount>: 'b'");
}

} // namespace
