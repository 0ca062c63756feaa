/*
 * Builds the parameter lists for msiexec and for executable installers, and joins a list into one
 * command line. The two kinds differ in how they carry the program's own arguments: msiexec gets
 * them packed into a single property, the executable gets each as a separate parameter. Quoting
 * happens while a list is built; join_parameters only puts spaces between. Extra installer
 * arguments are passed on unchanged, so they must already be quoted as needed.
 */
#include "update/installer_args.hpp"

#include "base/text_format.hpp"

namespace velquora::update {

std::string escape_msi_argument(std::string_view argument)
{
    // An empty argument becomes four quotes; otherwise it would vanish from the space-separated
    // list.
    if (argument.empty()) {
        return R"("""")";
    }
    if (argument.find_first_of(" \"") == std::string_view::npos) {
        return std::string(argument);
    }
    // For example, say "hi" becomes ""say """"hi"""""", with four quotes for each inner one and
    // two around the whole.
    std::string escaped;
    for (const char c : argument) {
        if (c == '"')
            escaped += R"("""")";
        else
            escaped += c;
    }
    // Built with fmt rather than chained operator+: GCC 12 at -O3 reports a false
    // -Wrestrict inside `const char* + std::string&&`.
    const std::size_t equals = escaped.find('=');
    // For an option with a value only the part after the first "=" is quoted: -name=a b becomes
    // -name=""a b"".
    if (escaped.starts_with('-') && equals != std::string::npos) {
        const std::string_view text(escaped);
        return base::format(R"({}=""{}"")", text.substr(0, equals), text.substr(equals + 1));
    }
    return base::format(R"(""{}"")", escaped);
}

std::string escape_executable_argument(std::string_view argument)
{
    const bool quote = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
    std::string out;
    if (quote) {
        out += '"';
    }
    // Length of the run of backslashes just before the current character. They are copied as they
    // come, and matter only if a quote follows: a\"b becomes a\\\"b.
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"') {
                // The backslashes before a quote are doubled, and one more escapes the quote.
                out.append(backslashes + 1, '\\');
            }
            // Any other character ends the run, so the backslashes in C:\dir stay single.
            backslashes = 0;
        }
        out += c;
    }
    if (quote) {
        // Backslashes before the closing quote must not escape it.
        out.append(backslashes, '\\');
        out += '"';
    }
    return out;
}

std::vector<std::string> msi_parameters(std::string_view installer_path, InstallMode mode,
                                        std::span<const std::string> installer_args,
                                        std::span<const std::string> process_args)
{
    std::vector<std::string> parameters{"/i", base::format("\"{}\"", installer_path)};
    switch (mode) {
    case InstallMode::BasicUi:
        parameters.emplace_back("/qb+");
        break;
    case InstallMode::Quiet:
        parameters.emplace_back("/quiet");
        break;
    case InstallMode::Passive:
        parameters.emplace_back("/passive");
        break;
    }
    parameters.emplace_back("/promptrestart");
    parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
    parameters.emplace_back("AUTOLAUNCHAPP=True");
    std::string launch_args;
    for (const auto& argument : process_args) {
        // Escaped arguments are never empty, so an empty string here means that no argument has
        // been added yet.
        if (!launch_args.empty()) {
            launch_args += ' ';
        }
        launch_args += escape_msi_argument(argument);
    }
    // The outer quotes hold all arguments together as one property value; with no arguments it is
    // LAUNCHAPPARGS="".
    parameters.push_back(base::format("LAUNCHAPPARGS=\"{}\"", launch_args));
    return parameters;
}

std::vector<std::string> executable_parameters(InstallMode mode, std::span<const std::string> installer_args,
                                               std::span<const std::string> process_args)
{
    std::vector<std::string> parameters;
    switch (mode) {
    // This mode adds no switch, so the list starts with /UPDATE.
    case InstallMode::BasicUi:
        break;
    case InstallMode::Quiet:
        parameters = {"/S", "/R"};
        break;
    case InstallMode::Passive:
        parameters = {"/P", "/R"};
        break;
    }
    parameters.emplace_back("/UPDATE");
    parameters.emplace_back("/ARGS");
    for (const auto& argument : process_args) {
        // Each argument stays a separate entry, and an empty one is kept as "".
        parameters.push_back(escape_executable_argument(argument));
    }
    parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
    return parameters;
}

std::string msiexec_program(const std::optional<std::string>& system_root)
{
    return system_root ? base::format("{}\\System32\\msiexec.exe", *system_root) : std::string("msiexec.exe");
}

std::string join_parameters(std::span<const std::string> parameters)
{
    std::string line;
    for (const auto& parameter : parameters) {
        if (!line.empty()) {
            line += ' ';
        }
        line += parameter;
    }
    return line;
}

}  // namespace velquora::update
