// Log records of the CryptoNote code. They go through easylogging++, which is
// set up here so that every record lands in the node's debug log
// (DebugLogWrite) as one line "[<category>] <level>: <message>", and so that
// easylogging++ itself writes no file and nothing to the console.
//
// Categories: "cn" (CryptoNote basic code), "ringct", "device", "hwdevice",
// "default" (the utilities). Error, warning and info records are written;
// debug records are dropped, as the node's debug log has no switch for these
// categories. Keys and hashes go into messages as <hex> (hex_text.h); secret
// keys and derivations never do.
//
// Thread-safety: any thread may log at any time; set-up happens once.
#ifndef YELT_CN_UTILS_COMMON_CN_LOG_H
#define YELT_CN_UTILS_COMMON_CN_LOG_H

#include <string>

namespace cnsupport {

enum class log_level { error, warning, info, debug };

/**
 * Configures easylogging++ for the node, once per process (later calls do
 * nothing): registers the categories, disables its file and console output
 * and installs the forwarder to the debug log. log_record calls it itself.
 */
void init_cn_logging();

/**
 * Writes one record in a category. A category other than the five above is
 * written under "default".
 */
void log_record(log_level level, const char* category, const std::string& message);

} // namespace cnsupport

#endif // YELT_CN_UTILS_COMMON_CN_LOG_H
