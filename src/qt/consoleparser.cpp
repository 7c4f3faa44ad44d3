/*
 * Reads a console line one character at a time through a state machine, with a stack that holds
 * the words of each open command level. A closing bracket or the final newline runs the top level
 * and leaves its result in lastResult, where bracket queries can still narrow it. The next
 * character outside a query closes the level and passes the result text to the level around it, or
 * out as the final result. Sensitive arguments are noted as position ranges on the way and cut
 * from a copy at the end. The wallet name source, kept between calls under a mutex, decides each
 * request's URI.
 */
#include <qt/consoleparser.h>

#include <rpc/client.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <utility>

const std::vector<std::string> SensitiveCommandWords = {
    "importprivkey", "importmulti", "signmessagewithprivkey", "signrawtransaction",
    "walletpassphrase", "walletpassphrasechange", "encryptwallet", "removedamagedkeys",
};

namespace {

enum ConsoleParseState {
    StateEatingSpaces,
    // Directly after a comma: a bracket, the line's end or a second comma here is a syntax error,
    // so "a(b,)" throws.
    StateEatingSpacesInArg,
    StateEatingSpacesInBrackets,
    StateArgument,
    StateSingleQuoted,
    StateDoubleQuoted,
    StateEscapeOuter,
    StateEscapeDoubleQuoted,
    StateCommandExecuted,
    StateCommandExecutedInner,
};

bool IsSensitiveWord(const std::string& word)
{
    return std::any_of(SensitiveCommandWords.begin(), SensitiveCommandWords.end(), [&](const std::string& name) {
        return name.size() == word.size() && std::equal(name.begin(), name.end(), word.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

std::string ResultText(const UniValue& value) { return value.isStr() ? value.get_str() : value.write(2); }

// The result narrowed by one query key.
UniValue QueryResult(const UniValue& value, const std::string& key)
{
    // For the array [5,7] the key "1" gives 7 and "2" gives null; a further query into that null
    // throws, as it does for a string or a number.
    if (value.isArray()) {
        if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw std::runtime_error("Invalid result query");
        // More than 18 digits is past the end of any array.
        if (key.size() > 18) return UniValue();
        const unsigned long long i = std::stoull(key);
        return i < value.size() ? value[size_t(i)] : UniValue();
    }
    if (value.isObject()) {
        const std::vector<std::string>& keys = value.getKeys();
        const std::vector<UniValue>& values = value.getValues();
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return values[i];
        return UniValue();
    }
    throw std::runtime_error("Invalid result query");
}

std::mutex g_walletNameMutex;
std::function<std::string()> g_walletNameSource;

} // namespace

std::string ConsoleRequestUri(const std::string& walletName)
{
    if (walletName.empty()) return std::string();
    static const char* const hex = "0123456789ABCDEF";
    std::string uri = "/wallet/";
    for (const char ch : walletName) {
        // Unsigned, so that a byte above 127 still gives table indices of 0 to 15 below. The space
        // in "a b" (0x20) becomes "%20".
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += ch;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xf];
        }
    }
    return uri;
}

void SetConsoleWalletNameSource(std::function<std::string()> source)
{
    std::lock_guard<std::mutex> lock(g_walletNameMutex);
    g_walletNameSource = std::move(source);
}

std::string ConsoleWalletName()
{
    // The source runs with the mutex held, so it must not call this function or
    // SetConsoleWalletNameSource: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_walletNameMutex);
    return g_walletNameSource ? g_walletNameSource() : std::string();
}

bool ParseConsoleLine(std::string& result, const std::string& lineIn, bool execute, std::string* filteredOut,
                      const ConsoleRequestRunner& run)
{
    std::vector<std::vector<std::string>> stack(1);
    ConsoleParseState state = StateEatingSpaces;
    std::string curarg;
    UniValue lastResult;
    // Zero outside sensitive commands, otherwise the number of open levels counted from the
    // sensitive command's own, so the closing bracket of a call nested in it does not end the
    // range.
    size_t sensitiveDepth = 0;
    size_t rangeStart = 0;
    std::vector<std::pair<size_t, size_t>> filterRanges;
    size_t pos = 0;

    std::string line = lineIn;
    if (line.empty() || line.back() != '\n') line += '\n';

    const auto addWordToLevel = [&](const std::string& word) {
        if (stack.empty()) stack.emplace_back();
        // Only the first word of a level is a command name. pos is at the character that ended the
        // word, so the name stays readable: for "walletpassphrase foo 60" the range starts at 16.
        if (stack.back().empty() && sensitiveDepth == 0 && IsSensitiveWord(word)) {
            sensitiveDepth = 1;
            rangeStart = pos;
        }
        stack.back().push_back(word);
    };
    const auto closeLevel = [&]() {
        if (sensitiveDepth > 0 && --sensitiveDepth == 0) {
            filterRanges.emplace_back(rangeStart, pos);
            rangeStart = 0;
        }
        stack.pop_back();
    };
    const auto executeLevel = [&]() {
        const std::vector<std::string>& level = stack.back();
        // A level without a method name (blanks only, or ")" alone).
        if (level.empty()) throw std::runtime_error("Invalid Syntax");
        JSONRPCRequest request;
        request.id = UniValue();
        request.method = level[0];
        request.params = ConvertRPCParams(level[0], std::vector<std::string>(level.begin() + 1, level.end()));
        request.uri = ConsoleRequestUri(ConsoleWalletName());
        lastResult = run(request);
    };
    const auto handResultOn = [&]() {
        // The level goes first, so that the text lands in the enclosing one. An empty text adds no
        // argument at all, and once the outermost level is gone the text is the final result.
        closeLevel();
        const std::string text = ResultText(lastResult);
        if (!text.empty()) {
            if (!stack.empty())
                addWordToLevel(text);
            else
                result = text;
        }
        curarg.clear();
        state = StateEatingSpaces;
    };

    for (pos = 0; pos < line.size(); ++pos) {
        const char ch = line[pos];
        switch (state) {
        case StateCommandExecutedInner:
        case StateCommandExecuted: {
            if (ch == '[') {
                curarg.clear();
                state = StateCommandExecutedInner;
                break;
            }
            if (state == StateCommandExecutedInner) {
                if (ch != ']') {
                    curarg += ch;
                } else {
                    // An empty "[]" leaves the result as it is. With execution off lastResult
                    // stays null, and a query into null would throw, so the key is read but not
                    // applied.
                    if (!curarg.empty() && execute) lastResult = QueryResult(lastResult, curarg);
                    state = StateCommandExecuted;
                }
                break;
            }
            handResultOn();
        }
            [[fallthrough]]; // the same character again, between words
        case StateEatingSpaces:
        case StateEatingSpacesInArg:
        case StateEatingSpacesInBrackets:
        case StateArgument:
            switch (ch) {
            case '"': state = StateDoubleQuoted; break;
            case '\'': state = StateSingleQuoted; break;
            case '\\': state = StateEscapeOuter; break;
            case '(':
            case ')':
            case '\n':
                if (state == StateEatingSpacesInArg) throw std::runtime_error("Invalid Syntax");
                if (state == StateArgument) {
                    // A bracket after a level's first word belongs to that command; after a later
                    // word it opens a nested level with that word as its command. In
                    // "getblock(getblockhash(0) 1)" the second "(" pushes a level, and the hash
                    // comes back as getblock's first argument.
                    if (ch == '(' && !stack.empty() && !stack.back().empty()) {
                        if (sensitiveDepth > 0) ++sensitiveDepth;
                        stack.emplace_back();
                    }
                    if (stack.empty()) throw std::runtime_error("Invalid Syntax");
                    addWordToLevel(curarg);
                    curarg.clear();
                    state = StateEatingSpacesInBrackets;
                }
                // The stack is empty when ")" closed the outermost level and the newline follows;
                // nothing is left to run then.
                if ((ch == ')' || ch == '\n') && !stack.empty()) {
                    if (execute) executeLevel();
                    curarg.clear();
                    state = StateCommandExecuted;
                }
                break;
            case ' ':
            case ',':
            case '\t':
                if (state == StateEatingSpacesInArg && curarg.empty() && ch == ',')
                    throw std::runtime_error("Invalid Syntax");
                if (state == StateArgument) {
                    addWordToLevel(curarg);
                    curarg.clear();
                }
                if ((state == StateEatingSpacesInBrackets || state == StateArgument) && ch == ',')
                    state = StateEatingSpacesInArg;
                else
                    state = StateEatingSpaces;
                break;
            default:
                curarg += ch;
                state = StateArgument;
            }
            break;
        case StateSingleQuoted:
            // A closing quote returns to the word, not past it: ab'c d' is the one argument "abc
            // d", and '' alone gives an empty argument.
            if (ch == '\'')
                state = StateArgument;
            else
                curarg += ch;
            break;
        case StateDoubleQuoted:
            if (ch == '"')
                state = StateArgument;
            else if (ch == '\\')
                state = StateEscapeDoubleQuoted;
            else
                curarg += ch;
            break;
        case StateEscapeOuter:
            curarg += ch;
            state = StateArgument;
            break;
        case StateEscapeDoubleQuoted:
            // Inside double quotes a backslash escapes only a quote or another backslash; before
            // other characters it is kept, unlike outside quotes.
            if (ch != '"' && ch != '\\') curarg += '\\';
            curarg += ch;
            state = StateDoubleQuoted;
            break;
        }
    }

    if (filteredOut) {
        // A sensitive range still open at the outermost level ends here.
        if (state == StateCommandExecuted) closeLevel();
        std::string copy = lineIn;
        // From the back, so that a replacement does not shift the positions of ranges still to
        // come. For "walletpassphrase foo 60" the range 16 to 24 is cut to the copy's 23
        // characters and leaves "walletpassphrase(…)".
        for (auto it = filterRanges.rbegin(); it != filterRanges.rend(); ++it) {
            // A range may start at the very end: a bare word still gets its mark.
            if (it->first > copy.size()) continue;
            copy.replace(it->first, std::min(it->second, copy.size()) - it->first, "(\xe2\x80\xa6)");
        }
        *filteredOut = copy;
    }

    switch (state) {
    // Reached when the newline itself ended a command; an outermost level closed by ")" has
    // already stored its text through handResultOn.
    case StateCommandExecuted:
        result = ResultText(lastResult);
        return true;
    case StateArgument:
    case StateEatingSpaces:
        return true;
    default:
        return false;
    }
}
