#include "Script.h"

#include <stdexcept>

namespace skarrow::testsupport {

Script ParseScript(const std::vector<std::string>& lines) {
    Script script;
    for (const std::string& line : lines) {
        using Kind = ScriptStep::Kind;
        auto rest = [&line] { return line.size() > 3 ? line.substr(3) : std::string(); };
        if (line.rfind("S:", 0) == 0) {
            script.push_back({Kind::Send, rest()});
        } else if (line.rfind("C:", 0) == 0) {
            script.push_back({Kind::Expect, rest()});
        } else if (line.rfind("P:", 0) == 0) {
            script.push_back({Kind::Pause, {}, std::stoi(rest())});
        } else if (line == "X") {
            script.push_back({Kind::Close, {}});
        } else if (line == "H") {
            script.push_back({Kind::Hang, {}});
        } else {
            throw std::invalid_argument("script line of no known form: " + line);
        }
    }
    return script;
}

std::vector<std::string> ExpectedWrites(const Script& script) {
    std::vector<std::string> writes;
    for (const ScriptStep& step : script) {
        if (step.kind == ScriptStep::Kind::Expect) writes.push_back(step.bytes);
    }
    return writes;
}

}  // namespace skarrow::testsupport
