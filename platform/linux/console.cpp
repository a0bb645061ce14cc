/*
 * Copies the arguments into strings and writes text to the standard streams, flushed at once.
 */
#include "platform/system.h"

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The arguments come in the locale's encoding, UTF-8 on every current system.
std::vector<std::string> arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

void writeDiagnostic(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool showCommandLineText(const std::string& text, bool isError) {
    std::FILE* out = isError ? stderr : stdout;
    std::fputs(text.c_str(), out);
    // Empty text still gets its newline; empty() is tested first because back() on an empty string
    // is undefined.
    if (text.empty() || text.back() != '\n') {
        std::fputc('\n', out);
    }
    // ferror also catches an earlier write that failed, which a successful flush alone would hide.
    return std::fflush(out) == 0 && std::ferror(out) == 0;
}

bool commandLineTextInBox() {
    return false;
}

void consoleAnswered() {}

} // namespace platform
