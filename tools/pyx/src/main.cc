// pyx: a command-line client of libwendrelPyx.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "failure.h"
#include "library.h"
#include "output.h"

namespace pyx {
namespace {

// Added after each command's own options, both in its help and in the list the parser gets.
constexpr OptionDef kCommonOptions[] = {
    {"json", "", "print one JSON object instead of text"},
    {"help", "", "show this help"},
};

std::span<const Command* const> Commands() { return AllCommands(); }

void Print(std::string_view text) { WriteAll(OutputFd(), text); }

std::string MainHelp() {
  std::string out =
      "usage: pyx COMMAND [OPTIONS]\n\n"
      "Signs, verifies, encrypts and time-stamps with the user's certificate\n"
      "through libwendrelPyx.\n\nCommands:\n";
  for (const Command* c : Commands()) {
    std::string name = "  " + std::string(c->name);
    // Pads or cuts to 16 columns so the summaries line up: "  sign" gets ten spaces, while a name
    // over 14 characters loses its end.
    name.resize(16, ' ');
    out += name + std::string(c->summary) + "\n";
  }
  out +=
      "\nRun \"pyx COMMAND --help\" for the options of a command.\n"
      "Exit status: 0 success, 1 the operation failed (the library's code and\n"
      "message are printed), 2 bad usage, 3 a file, terminal or helper "
      "problem.\n";
  return out;
}

std::string CommandHelp(const Command& c) {
  std::string out = "usage: " + std::string(c.usage) + "\n\n" +
                    std::string(c.description) + "\n\nOptions:\n";
  for (std::span<const OptionDef> group : c.options) {
    out += OptionHelp(group);
  }
  out += OptionHelp(kCommonOptions);
  return out;
}

// The match is exact and case-sensitive; null means there is no such command.
const Command* FindCommand(std::string_view name) {
  for (const Command* c : Commands()) {
    if (c->name == name) {
      return c;
    }
  }
  return nullptr;
}

void ReportFailure(const Failure& f, std::string_view command, Output* out) {
  // A null out means the command was never identified, so there is no Output to finish and only
  // the stderr line appears.
  if (out != nullptr) {
    out->FinishFailure(f.libraryCode(), f.what());
  }
  std::string line = "pyx";
  if (!command.empty()) {
    line += " " + std::string(command);
  }
  line += ": " + std::string(f.what()) + "\n";
  if (f.exitStatus() == kExitUsage && !command.empty()) {
    line +=
        "Run \"pyx " + std::string(command) + " --help\" for the options.\n";
  }
  std::fputs(line.c_str(), stderr);
}

int Run(int argc, char** argv) {
  // Comes before anything is printed or the library is started.
  DivertLibraryOutput();
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "--help" || words[0] == "-h" ||
      words[0] == "help") {
    // An unknown name after "help" falls through to the main help and still exits with kExitOk.
    if (words.size() >= 2 && words[0] == "help") {
      if (const Command* c = FindCommand(words[1])) {
        Print(CommandHelp(*c));
        return kExitOk;
      }
    }
    Print(MainHelp());
    // Running pyx with no words shows the same help but counts as bad usage.
    return words.empty() ? kExitUsage : kExitOk;
  }
  const Command* command = FindCommand(words[0]);
  if (command == nullptr) {
    ReportFailure(Failure(kExitUsage, "unknown command \"" + words[0] +
                                          "\"; run \"pyx --help\""),
                  "", nullptr);
    return kExitUsage;
  }
  std::vector<OptionDef> defs;
  for (std::span<const OptionDef> group : command->options) {
    defs.insert(defs.end(), group.begin(), group.end());
  }
  defs.insert(defs.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
  // A view into words, which must stay unchanged while it is in use; it is empty when only the
  // command was given.
  const std::span<const std::string> rest(words.data() + 1, words.size() - 1);
  bool json = false;
  // Looked for ahead of the real parsing, because Output must exist before Args can throw. A bad
  // option given along with --json is therefore still reported through an Output in JSON mode.
  for (const std::string& w : rest) {
    json = json || w == "--json";
  }
  Output out(json);
  try {
    const Args args(defs, rest);
    if (args.Has("help")) {
      Print(CommandHelp(*command));
      return kExitOk;
    }
    // Declared inside the try block, so the session outlives the command and out.Finish(), and on
    // a throw it is destroyed before the handlers below report the failure.
    std::optional<LibSession> session;
    // Commands with opensLibrary set run without a session from here. Help returns earlier, so it
    // works even when the library cannot start.
    if (!command->opensLibrary) {
      session.emplace();
    }
    command->run(args, out);
    out.Finish();
    return kExitOk;
  } catch (const Failure& f) {
    ReportFailure(f, command->name, &out);
    // A Failure brings its own exit status; other standard exceptions are wrapped as internal
    // errors and end with kExitLocal.
    return f.exitStatus();
  } catch (const std::exception& e) {
    ReportFailure(
        Failure(kExitLocal, std::string("internal error: ") + e.what()),
        command->name, &out);
    return kExitLocal;
  }
}

}  // namespace
}  // namespace pyx

int main(int argc, char** argv) { return pyx::Run(argc, argv); }
