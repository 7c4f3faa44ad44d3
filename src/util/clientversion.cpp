/*
 * Builds the version texts from a packed decimal number, except the full build text, which is a
 * fixed literal.
 */
#include <util/clientversion.h>

#include <util/strformat.h>

const std::string g_clientName("YeltcoinCore");

// Not derived from the version number, so the two must be changed together.
const std::string g_clientBuild("v0.16.8.0-4f1b0c93e");

std::string FormatVersionNumber(int version)
{
    // Two decimal digits per lower part: 160801 splits into 0, 16, 8 and 1.
    const int major = version / 1000000;
    const int minor = (version / 10000) % 100;
    const int revision = (version / 100) % 100;
    const int build = version % 100;
    if (build == 0) return FormatString("%d.%d.%d", major, minor, revision);
    return FormatString("%d.%d.%d.%d", major, minor, revision, build);
}

std::string ClientSubVersion(const std::string& name, int version, const std::vector<std::string>& comments)
{
    std::string agent = "/" + name + ":" + FormatVersionNumber(version);
    if (!comments.empty()) {
        agent += "(";
        for (size_t i = 0; i < comments.size(); ++i) {
            if (i > 0) agent += "; ";
            agent += comments[i];
        }
        agent += ")";
    }
    return agent + "/";
}

std::string FullVersionString() { return g_clientBuild; }
