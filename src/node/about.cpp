#include <node/about.h>

#include <util/datadir.h>
#include <util/strformat.h>
#include <util/ui_interface.h>

namespace {
const char* const CLIENT_NAME = "Yeltcoin Core";
const char* const URL_WEBSITE = "<https://yeltcoin.org>";
const char* const URL_SOURCE = "<https://github.com/yeltcoin/yeltcoin>";
const char* const URL_MIT = "<https://opensource.org/licenses/MIT>";
const char* const URL_OPENSSL = "<https://www.openssl.org>";
} // namespace

std::string BuildLicenseInfoText()
{
    // The credit may carry a second line; it always fills lines 1 and 2 so
    // the layout the dialog relies on stays ten lines.
    const std::string credit = DeveloperCreditText(FormatStringS(TranslateString("Copyright (C) %i-%i"), 2017, 2018) + " ");
    std::string first = credit;
    std::string second;
    const size_t nl = credit.find('\n');
    if (nl != std::string::npos) {
        first = credit.substr(0, nl);
        second = credit.substr(nl + 1);
        if (!second.empty() && second.back() == '\n') second.pop_back();
    }

    std::string text;
    text += first + "\n";
    text += second + "\n";
    text += "\n";
    text += FormatStringS(TranslateString("Please contribute if you find %s useful. "
                                         "Visit %s for further information about the software."),
                         std::string(CLIENT_NAME), std::string(URL_WEBSITE)) + "\n";
    text += FormatStringS(TranslateString("The source code is available from %s."), std::string(URL_SOURCE)) + "\n";
    text += "\n";
    text += TranslateString("This is experimental software.") + "\n";
    text += FormatStringS(TranslateString("Distributed under the MIT software license, see the accompanying file %s or %s"),
                         std::string("COPYING"), std::string(URL_MIT)) + "\n";
    text += "\n";
    text += FormatStringS(TranslateString("This product includes software developed by the OpenSSL Project for use in the "
                                         "OpenSSL Toolkit %s and cryptographic software written by Eric Young and UPnP "
                                         "software written by Thomas Bernard."),
                         std::string(URL_OPENSSL)) + "\n";
    return text;
}
