/*
 * Builds argument vectors for the macOS defaults command and picks the object that runs them.
 * Domain, key and value stay separate elements of each vector, so blanks or quotes inside them
 * need no shell escaping. The real tool hands a vector to the command runner, while the
 * unavailable one answers with a launch error and runs nothing.
 */
#include "DebloatKit/DefaultsTool.hpp"

#include "CommandKit/CommandRunner.hpp"

namespace DebloatKit {

std::string typeName(DefaultsValueType type) {
    switch (type) {
        case DefaultsValueType::boolean: return "bool";
        case DefaultsValueType::integer: return "int";
        case DefaultsValueType::real: return "float";
        case DefaultsValueType::string: return "string";
    }
    return "string";
}

// Reverses typeName by exact match, so it takes "bool" but not "boolean", the word that read-type
// prints. An unknown name gives nullopt rather than the string fallback used above.
std::optional<DefaultsValueType> parseTypeName(const std::string& name) {
    if (name == "bool") return DefaultsValueType::boolean;
    if (name == "int") return DefaultsValueType::integer;
    if (name == "float") return DefaultsValueType::real;
    if (name == "string") return DefaultsValueType::string;
    return std::nullopt;
}

namespace DefaultsArguments {

std::vector<std::string> read(const std::string& domain, const std::string& key) { return {"read", domain, key}; }

std::vector<std::string> readType(const std::string& domain, const std::string& key) {
    return {"read-type", domain, key};
}

std::vector<std::string> write(const std::string& domain, const std::string& key, const std::string& value) {
    return {"write", domain, key, value};
}

std::vector<std::string> writeTyped(const std::string& domain, const std::string& key, DefaultsValueType type,
                                    const std::string& value) {
    std::string text = value;
    // A boolean read from the tool is held as "0" or "1", while the -bool option is given a word
    // here, so "1" becomes "true" and "0" becomes "false".
    if (type == DefaultsValueType::boolean) text = (value == "1" || value == "true") ? "true" : "false";
    return {"write", domain, key, "-" + typeName(type), text};
}

std::vector<std::string> remove(const std::string& domain, const std::string& key) {
    return {"delete", domain, key};
}

}  // namespace DefaultsArguments

CommandDefaultsTool::CommandDefaultsTool(std::string executable) : m_executable(std::move(executable)) {}

CommandKit::CommandResult CommandDefaultsTool::run(const std::vector<std::string>& arguments) {
    return CommandKit::CommandRunner::run(m_executable, arguments, timeout, outputLimit, std::nullopt, drainGrace);
}

CommandKit::CommandResult UnavailableDefaultsTool::run(const std::vector<std::string>&) {
    CommandKit::CommandResult result;
    // The reason travels as a launch error, so the backend's checks for a missing key reject the
    // result before they look at its text.
    result.launchError = reason;
    return result;
}

std::shared_ptr<DefaultsTool> systemDefaultsTool() {
#if defined(__APPLE__)
    return std::make_shared<CommandDefaultsTool>();
#else
    return std::make_shared<UnavailableDefaultsTool>();
#endif
}

}  // namespace DebloatKit
