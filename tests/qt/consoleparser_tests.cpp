// The console's line parser against a runner that records the requests
// and answers from a table: the three syntaxes, nesting and result
// queries, how results travel as arguments, quoting and escapes, the
// syntax errors, and the copy in which sensitive arguments read "(…)".
#include "common/qt_test.h"

#include <qt/consoleparser.h>

#include <rpc/protocol.h>

#include <stdexcept>

#include <QTest>

Q_DECLARE_METATYPE(std::string)

namespace {

// Stands in for the RPC server. The runner captures this, so the Recorder must outlive the parser
// call it is passed to.
struct Recorder {
    QStringList requests; // "method params-as-json"
    QStringList uris;

    ConsoleRequestRunner runner()
    {
        return [this](const JSONRPCRequest& request) {
            // Noted before Answer runs, so a command that throws is listed too. The JSON form
            // shows the type of an argument: [0] is a number, ["00ab"] a string.
            requests << QString::fromStdString(request.method + " " + request.params.write());
            uris << QString::fromStdString(request.uri);
            return Answer(request.method);
        };
    }

    // The canned results cover the shapes the parser must handle: text, an object with an array
    // inside, empty text, null and an error. Other methods, echo among them, give "ok", so for
    // those the recorded requests tell whether the arguments were right.
    static UniValue Answer(const std::string& method)
    {
        UniValue value;
        if (method == "getblockhash") return UniValue("00ab");
        if (method == "getblock") {
            value.read("{\"hash\":\"00ab\",\"tx\":[\"t0\",\"t1\"],\"height\":0}");
            return value;
        }
        if (method == "getobj") {
            value.read("{\"a\":1,\"b\":[true]}");
            return value;
        }
        if (method == "getempty") return UniValue("");
        if (method == "getnull") return UniValue();
        // Throws a UniValue, not a std::exception; innerErrorStopsLine catches it by that type.
        if (method == "fail") throw MakeRPCErrorObject(-5, "nope");
        return UniValue("ok");
    }
};

// The three bytes are the UTF-8 form of the ellipsis character, so the mark is five bytes long but
// three characters; read it with fromUtf8, not fromLatin1.
const char ELLIPSIS[] = "(\xe2\x80\xa6)";

} // namespace

class ConsoleParserTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each line runs the listed requests and gives the result.
    void execute_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "getblockhash 0" << QStringList{"getblockhash [0]"} << "00ab";
        QTest::newRow("brackets") << "getblockhash(0)" << QStringList{"getblockhash [0]"} << "00ab";
        QTest::newRow("comma") << "getblockhash,0" << QStringList{"getblockhash [0]"} << "00ab";
        QTest::newRow("outer bracket left open") << "getblockhash(0" << QStringList{"getblockhash [0]"}
                                                 << "00ab";
        // The inner command runs first and its text becomes the first argument. The queries then
        // walk the outer result: [tx] gives ["t0","t1"] and [0] gives t0, printed without quotes.
        QTest::newRow("nested and queried")
            << "getblock(getblockhash(0),true)[tx][0]"
            << QStringList{"getblockhash [0]", "getblock [\"00ab\",true]"} << "t0";
        // An object that ends the line is printed as JSON indented by two. The 1 travels as a
        // number, while the inner result stays a string.
        QTest::newRow("nested, space") << "getblock(getblockhash(0) 1)"
                                       << QStringList{"getblockhash [0]", "getblock [\"00ab\",1]"}
                                       << "{\n  \"hash\": \"00ab\",\n  \"tx\": [\n    \"t0\",\n    \"t1\"\n  ],\n  "
                                          "\"height\": 0\n}";
        QTest::newRow("member") << "getblock(x)[height]" << QStringList{"getblock [\"x\"]"} << "0";
        QTest::newRow("index past the end is null") << "getblock(x)[tx][7]" << QStringList{"getblock [\"x\"]"}
                                                    << "null";
        QTest::newRow("missing member is null") << "getblock(x)[nothing]" << QStringList{"getblock [\"x\"]"}
                                                << "null";
        // A nested object is handed on as one string holding its indented text, not as a JSON
        // object. The doubled escapes are that text escaped once by JSON and once more by C++.
        QTest::newRow("object as argument")
            << "echo(getobj())" << QStringList{"getobj []", "echo [\"{\\n  \\\"a\\\": 1,\\n  \\\"b\\\": [\\n    true\\n  ]\\n}\"]"}
            << "ok";
        QTest::newRow("null as argument") << "echo(getnull())" << QStringList{"getnull []", "echo [\"null\"]"}
                                          << "ok";
        // An inner result of empty text adds no argument, so x moves up to first place. Compare
        // the row with '' below, where typed empty quotes do count as an argument.
        QTest::newRow("empty text is not passed") << "echo(getempty() x)"
                                                  << QStringList{"getempty []", "echo [\"x\"]"} << "ok";
        QTest::newRow("comma after bracket") << "echo(,a)" << QStringList{"echo [\"a\"]"} << "ok";
        QTest::newRow("comma and space") << "echo a, b" << QStringList{"echo [\"a\",\"b\"]"} << "ok";
        QTest::newRow("quotes join") << "echo \"a\"'b'c" << QStringList{"echo [\"abc\"]"} << "ok";
        QTest::newRow("empty quotes are a word") << "echo '' x" << QStringList{"echo [\"\",\"x\"]"} << "ok";
        // Inside double quotes a backslash escapes a quote or another backslash. Before n it is
        // kept, so the argument ends in a backslash and an n, not in a line feed.
        QTest::newRow("escapes in double quotes")
            << "echo \"q\\\" b\\\\ n\\n\"" << QStringList{"echo [\"q\\\" b\\\\ n\\\\n\"]"} << "ok";
        QTest::newRow("escape outside quotes") << "echo a\\ b" << QStringList{"echo [\"a b\"]"} << "ok";
        QTest::newRow("brackets inside quotes") << "echo \"(x)\"" << QStringList{"echo [\"(x)\"]"} << "ok";
        // Both commands run in order and the line's result is that of the last one. With a single
        // word after the bracket the line is an error instead, as errors_data has it.
        QTest::newRow("two words after a command run")
            << "getblockhash(0) echo x" << QStringList{"getblockhash [0]", "echo [\"x\"]"} << "ok";
        // The escape has nothing to act on, so no word forms: nothing is run, yet the line parses
        // and the result is empty.
        QTest::newRow("lone backslash") << "\\" << QStringList{} << "";
        QTest::newRow("carriage return is a character") << "echo a\r" << QStringList{"echo [\"a\\r\"]"} << "ok";
    }

    void execute()
    {
        QFETCH(QString, line);
        Recorder recorder;
        std::string result;
        // The null pointer means that no filtered copy is wanted. A true return says the line was
        // complete; syntax errors come as exceptions and unbalanced lines as false.
        QVERIFY(ParseConsoleLine(result, line.toStdString(), true, nullptr, recorder.runner()));
        QTEST(recorder.requests, "requests");
        QTEST(QString::fromStdString(result), "result");
    }

    void errors_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("comma before closing bracket") << "echo(a,)" << "Invalid Syntax";
        QTest::newRow("line ends after comma") << "echo a," << "Invalid Syntax";
        QTest::newRow("one word after a command") << "getblockhash(0) x" << "Invalid Syntax";
        // [tx] yields an array, which takes a number as its key. An index that is merely too large
        // gives null instead, as execute_data shows.
        QTest::newRow("letter key on an array") << "getblock(x)[tx][a]" << "Invalid result query";
        // The result 00ab is plain text, so there is nothing inside it to look up.
        QTest::newRow("key on a string") << "getblockhash(0)[x]" << "Invalid result query";
        // An empty command level has no method to run.
        QTest::newRow("blanks only") << "   " << "Invalid Syntax";
        QTest::newRow("closing bracket alone") << ")" << "Invalid Syntax";
        QTest::newRow("empty brackets") << "()" << "Invalid Syntax";
    }

    // Syntax and query errors arrive as std::runtime_error, and the message is compared in full.
    void errors()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        Recorder recorder;
        std::string result = "untouched";
        try {
            ParseConsoleLine(result, line.toStdString(), true, nullptr, recorder.runner());
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromLatin1(e.what()), error);
        }
    }

    // A failing inner command stops the line: no outer command runs.
    void innerErrorStopsLine()
    {
        Recorder recorder;
        std::string result;
        try {
            ParseConsoleLine(result, "echo(fail())", true, nullptr, recorder.runner());
            QFAIL("no error");
        } catch (const UniValue& error) {
            // The error object passes through the parser unchanged; had it been turned into
            // another exception type, this handler would not catch it.
            QCOMPARE(QString::fromStdString(find_value(error, "message").get_str()), QStringLiteral("nope"));
        }
        // echo would have been recorded had it run, so the single entry shows that the line
        // stopped at the inner command.
        QCOMPARE(recorder.requests, QStringList{"fail []"});
    }

    void unbalanced_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("single quote") << "echo 'abc";
        QTest::newRow("double quote") << "echo \"abc";
        // An open query is incomplete, unlike an outer bracket left open, which execute_data
        // accepts.
        QTest::newRow("open query") << "getblock(x)[tx";
    }

    void unbalanced()
    {
        QFETCH(QString, line);
        Recorder recorder;
        std::string result;
        QVERIFY(!ParseConsoleLine(result, line.toStdString(), true, nullptr, recorder.runner()));
        std::string filtered;
        // The check without execution must give the same verdict, with a filtered copy requested
        // as well.
        QVERIFY(!ParseConsoleLine(result, line.toStdString(), false, &filtered, recorder.runner()));
    }

    // Execution off runs nothing and checks the same syntax.
    void checkOnly()
    {
        Recorder recorder;
        std::string result, filtered;
        // With nothing executed there is no result to query, so [tx][0] is checked for syntax
        // alone.
        QVERIFY(ParseConsoleLine(result, "getblock(getblockhash(0))[tx][0]", false, &filtered, recorder.runner()));
        QVERIFY(recorder.requests.isEmpty());
        QCOMPARE(QString::fromStdString(filtered), QStringLiteral("getblock(getblockhash(0))[tx][0]"));
        QVERIFY_EXCEPTION_THROWN(ParseConsoleLine(result, "echo(a,)", false, &filtered, recorder.runner()),
                                 std::runtime_error);
    }

    void filtered_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("copy");
        const QString e = QString::fromUtf8(ELLIPSIS);
        // The mark replaces what follows the command name, the blank included: " secret 60"
        // becomes "(…)".
        QTest::newRow("plain") << "walletpassphrase secret 60" << "walletpassphrase" + e;
        // Names match whatever their case, and the copy keeps them as typed.
        QTest::newRow("capitals") << "WalletPassPhrase secret 60" << "WalletPassPhrase" + e;
        // A bare word hides nothing, yet the echo still marks it.
        QTest::newRow("bare word") << "signrawtransaction" << "signrawtransaction" + e;
        QTest::newRow("bare word in capitals") << "ENCRYPTWALLET" << "ENCRYPTWALLET" + e;
        // The range runs to the end of the line, its line feed with it.
        QTest::newRow("bare word and a line feed") << "importprivkey\n" << "importprivkey" + e;
        QTest::newRow("bare word and a blank") << "importmulti " << "importmulti" + e;
        QTest::newRow("empty brackets") << "encryptwallet()" << "encryptwallet" + e;
        QTest::newRow("brackets") << "importprivkey(Kx1, \"label\")" << "importprivkey" + e;
        // The hidden range ends with the sensitive command's own bracket: "(secret 60)" is
        // replaced and " x)" of the outer command stays.
        QTest::newRow("nested with a word after")
            << "echo(walletpassphrase(secret 60) x)" << "echo(walletpassphrase" + e + " x)";
        // A command nested inside a sensitive one disappears with it, leaving one mark and not
        // two.
        QTest::newRow("deeper nesting") << "echo(signmessagewithprivkey(getobj(k) msg) x)"
                                        << "echo(signmessagewithprivkey" + e + " x)";
        // The name counts as sensitive where it is the command, not where it is an argument.
        QTest::newRow("as an argument it stays") << "help walletpassphrase" << "help walletpassphrase";
        QTest::newRow("the passphrase of removedamagedkeys") << "removedamagedkeys \"my secret\""
                                                            << "removedamagedkeys" + e;
        QTest::newRow("no sensitive word") << "getblock(getblockhash(0) 1)" << "getblock(getblockhash(0) 1)";
        // Two separate ranges in one line. Replacing "(a)" turns three bytes into five, and the
        // second range must still be cut at the right place.
        QTest::newRow("two sensitive commands")
            << "encryptwallet(a) walletpassphrasechange b c" << "encryptwallet" + e + " walletpassphrasechange" + e;
    }

    void filtered()
    {
        QFETCH(QString, line);
        Recorder recorder;
        // Execution comes last on purpose: the check after the loop reads the requests of that
        // pass. The copy must be the same in both.
        for (bool execute : {false, true}) {
            std::string result, copy;
            recorder.requests.clear();
            QVERIFY(ParseConsoleLine(result, line.toStdString(), execute, &copy, recorder.runner()));
            QTEST(QString::fromStdString(copy), "copy");
        }
        // The runner got the whole line.
        if (line.startsWith("walletpassphrase")) QCOMPARE(recorder.requests, QStringList{"walletpassphrase [\"secret\",60]"});
    }

    void requestUri_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("uri");
        QTest::newRow("none") << "" << "";
        QTest::newRow("unreserved") << "w-1.a_b~" << "/wallet/w-1.a_b~";
        // The slash is escaped so that the name stays one path segment, and ü becomes its two
        // UTF-8 bytes, C3 and BC.
        QTest::newRow("space, slash and UTF-8") << QString::fromUtf8("my wallet/\xc3\xbc") << "/wallet/my%20wallet%2F%C3%BC";
    }

    void requestUri()
    {
        QFETCH(QString, name);
        QTEST(QString::fromStdString(ConsoleRequestUri(name.toStdString())), "uri");
    }

    void requestCarriesWalletUri()
    {
        SetConsoleWalletNameSource([] { return std::string("main wallet"); });
        Recorder recorder;
        std::string result;
        QVERIFY(ParseConsoleLine(result, "getblockhash 0", true, nullptr, recorder.runner()));
        // The name source outlives the call that set it, so it is taken away again here; the next
        // request then has an empty URI.
        SetConsoleWalletNameSource(nullptr);
        QCOMPARE(recorder.uris, QStringList{"/wallet/main%20wallet"});
        QVERIFY(ParseConsoleLine(result, "getblockhash 0", true, nullptr, recorder.runner()));
        QCOMPARE(recorder.uris.last(), QString());
    }
};

YELT_QT_TEST_MAIN(ConsoleParserTests)
#include "consoleparser_tests.moc"
