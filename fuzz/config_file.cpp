// The configuration file ("yeltcoin.conf", which users edit by hand) and
// command-line arguments. Input: the file's text; the same bytes split at
// NUL bytes are also read as a command line.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <util/args.h>

#include <boost/filesystem.hpp>

#include <exception>
#include <fstream>
#include <string>
#include <vector>

using namespace yelt_fuzz;

namespace {

void CheckStore(const CArgStore& store, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const std::vector<std::string> list = store.GetArgList(name);
        FUZZ_CHECK(store.HasArg(name) == !list.empty());
        if (!list.empty()) {
            (void)store.GetInt64Arg(name, 0);
            (void)store.GetFlagArg(name, false);
        }
    }
}

} // namespace

int FuzzConfigFile(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = (boost::filesystem::path(FuzzDataDirectory()) / "fuzz.conf").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // The command line: the input's NUL-separated pieces after a program name.
    std::vector<std::string> pieces{"yelt-fuzz"};
    std::string piece;
    for (char c : text) {
        if (c == '\0') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    pieces.push_back(piece);
    std::vector<const char*> argv;
    for (const std::string& p : pieces) argv.push_back(p.c_str());

    CArgStore store;
    store.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::vector<std::string> names;
    for (size_t i = 1; i < pieces.size(); ++i) {
        std::string name = pieces[i].substr(0, pieces[i].find('='));
        std::string value;
        ApplyNegationPrefix(name, value);
        names.push_back(name);
    }
    try {
        store.LoadConfigFile(path);
    } catch (const std::exception&) {
        // a line the parser cannot read: refused with its error
    }
    names.push_back("-datadir");
    names.push_back("-testnet");
    CheckStore(store, names);
    return 0;
}
